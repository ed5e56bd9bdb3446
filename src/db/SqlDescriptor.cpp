/*
 * Allocates an XSQLDA for a fixed number of variables and, after the server has described a
 * statement into it, gives each described variable a zeroed value buffer and a null indicator that
 * this object owns.
 */
#include "db/SqlDescriptor.h"

#include <new>

namespace bresolan {

SqlDescriptor::SqlDescriptor(short capacity)
{
    // A capacity below 1 becomes 1, so the area always has room for at least one sqlvar.
    const short size = capacity < 1 ? 1 : capacity;
    m_area.reset(static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(size))));
    if (!m_area)
        throw std::bad_alloc();
    m_area->version = SQLDA_VERSION1;
    m_area->sqln = size;
}

void SqlDescriptor::allocateBuffers()
{
    const int n = count();
    // assign replaces earlier buffers, so sqldata and sqlind pointers from a previous call no
    // longer hold once this runs.
    m_buffers.assign(static_cast<std::size_t>(n), {});
    m_indicators.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        XSQLVAR &var = at(i);
        std::size_t size = static_cast<std::size_t>(var.sqllen);
        if ((var.sqltype & ~1) == SQL_VARYING)
            size += sizeof(short);
        // 8-byte alignment for every type: the vectors' storage is suitably aligned.
        m_buffers[static_cast<std::size_t>(i)].assign(size + 8, 0);
        var.sqldata = m_buffers[static_cast<std::size_t>(i)].data();
        var.sqlind = &m_indicators[static_cast<std::size_t>(i)];
    }
}

} // namespace bresolan
