// Which failures of the client library mean that the attachment itself is gone.
#include "db/IscErrorText.h"

#include <iberror.h>

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

TEST(IscErrorText, ConnectionLostByAnyCodeInTheStatusVector)
{
    const struct { ISC_STATUS first; ISC_STATUS second; bool lost; } cases[] = {
        {isc_net_read_err, 0, true},
        {isc_network_error, isc_net_write_err, true},
        {isc_shutdown, 0, true},                       // the database was shut down
        {isc_att_shutdown, 0, true},                    // the attachment was ended on the server
        {isc_bad_db_handle, 0, true},                  // the client library already dropped it
        {isc_io_error, isc_lost_db_connection, true},  // found further down the vector
        {isc_cancelled, 0, false},                     // a cancelled statement leaves the attachment usable
        {isc_arith_except, 0, false},
        {isc_login, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        ISC_STATUS status[] = {isc_arg_gds, c.first, isc_arg_end, 0, 0, 0};
        if (c.second) {
            status[2] = isc_arg_gds;
            status[3] = c.second;
            status[4] = isc_arg_end;
        }
        EXPECT_EQ(isConnectionLost(status), c.lost);
    }
}

} // namespace
