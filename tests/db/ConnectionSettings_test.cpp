/*
 * Checks the pieces the connection builds on, with no server involved: how a database name splits
 * into server, path and protocol and reads back unchanged, which connection paths are refused, the
 * byte layout of the attach and transaction parameter blocks, the saved password, the layout and
 * length limit of error text, text decoding by character set id, and alias lookup in a server
 * configuration text. Each test gives fixed inputs to one free function or to a fresh
 * ConnectionSettings and compares the result with literal expectations, so the tests do not depend
 * on one another's order.
 */
#include "base/BresolanError.h"
#include "db/ConnectionSettings.h"
#include "db/DatabaseAliases.h"
#include "db/IscErrorText.h"
#include "db/ParameterBlocks.h"
#include "db/SavedPassword.h"
#include "db/TextDecoding.h"

#include <gtest/gtest.h>

using namespace bresolan;

namespace {

// One row of the name table: the name given to setDatabaseName, and the server, path and protocol
// it is expected to split into.
struct NameCase
{
    const char *name;
    const char *server;   // expected SERVER (the earlier value stays for local names)
    const char *path;
    const char *protocol; // "" = no entry
};

TEST(ConnectionSettings, BuiltInValuesGiveTheBuiltInName)
{
    ConnectionSettings settings;
    EXPECT_EQ(settings.userName(), "SYSDBA");
    EXPECT_EQ(settings.databaseName(), "127.0.0.1:c:\\gdbmed\\medical.gdb");
}

TEST(ConnectionSettings, NameFormsAndAttachStrings)
{
    const NameCase cases[] = {
        {"c:\\gdbmed\\medical.gdb", "127.0.0.1", "c:\\gdbmed\\medical.gdb", ""},
        {"server1:c:\\gdbmed\\medical.gdb", "server1", "c:\\gdbmed\\medical.gdb", "TCP/IP"},
        {"server1:/var/db/medical.gdb", "server1", "/var/db/medical.gdb", "TCP/IP"},
        {"\\\\server1\\c:\\gdbmed\\medical.gdb", "server1", "c:\\gdbmed\\medical.gdb", "NETBEUI"},
        {"server1@c:\\gdbmed\\medical.gdb", "server1", "c:\\gdbmed\\medical.gdb", "NOVELL"},
        {"/srv/db/medical.gdb", "127.0.0.1", "/srv/db/medical.gdb", ""},
        {"medical.gdb", "127.0.0.1", "medical.gdb", ""},
        {"c:medical.gdb", "127.0.0.1", "c:medical.gdb", ""},        // rule 1: no ":" after the drive
        {"c:\\a:b\\medical.gdb", "c", "\\a:b\\medical.gdb", "TCP/IP"}, // a second ":" makes it rule 4
        {"127.0.0.1/3051:/srv/medical.gdb", "127.0.0.1/3051", "/srv/medical.gdb", "TCP/IP"},
        {"", "127.0.0.1", "", ""},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionSettings settings;
        settings.setDatabaseName(QString::fromUtf8(c.name));
        EXPECT_EQ(settings.server(), QString::fromUtf8(c.server));
        EXPECT_EQ(settings.path(), QString::fromUtf8(c.path));
        EXPECT_EQ(settings.protocol(), QString::fromUtf8(c.protocol));
        EXPECT_EQ(settings.databaseName(), QString::fromUtf8(c.name)); // the name reads back as set
    }
}

// Setting a local name after a remote one keeps the remote server, yet databaseName gives back
// only the local name.
TEST(ConnectionSettings, LocalNameKeepsTheEarlierServer)
{
    ConnectionSettings settings;
    settings.setDatabaseName(QStringLiteral("far:d:\\x\\medical.gdb"));
    settings.setDatabaseName(QStringLiteral("d:\\y\\medical.gdb"));
    EXPECT_EQ(settings.server(), "far");
    EXPECT_EQ(settings.databaseName(), "d:\\y\\medical.gdb");
}

TEST(ConnectionSettings, PathCheck)
{
    // Going by these cases, a ':' that is neither the last character nor followed by a backslash
    // or slash is refused, unless it sits inside double quotes. The empty path passes.
    const struct { const char *path; bool valid; } cases[] = {
        {"c:\\gdbmed\\medical.gdb", true},
        {"c:/gdbmed/medical.gdb", true},
        {"/srv/medical.gdb", true},
        {"c:", true},                     // ":" as the last character
        {"c:medical.gdb", false},
        {"\"c:x\":\\medical.gdb", true},  // the quoted ":" does not count
        {"", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        if (c.valid) {
            EXPECT_NO_THROW(checkConnectionPath(QString::fromUtf8(c.path)));
        } else {
            try {
                checkConnectionPath(QString::fromUtf8(c.path));
                ADD_FAILURE() << "accepted";
            } catch (const BresolanError &e) {
                EXPECT_EQ(e.message(), "Invalid connection path");
            }
        }
    }
}

TEST(ParameterBlocks, AttachBlockBytes)
{
    // The block is a version byte followed by, for each item, a tag byte, a length byte and the
    // value. Here that is 1 + (2 + 6) + (2 + 9) = 20 bytes, with the user name trimmed of its
    // surrounding blanks.
    EXPECT_EQ(buildAttachParameterBlock("  SYSDBA ", "masterkey"),
              QByteArray("\x01\x1c\x06SYSDBA\x1d\x09masterkey", 20));
    // An empty password adds no item. A user name that is blank after trimming adds none either,
    // which leaves only the version byte.
    EXPECT_EQ(buildAttachParameterBlock("SYSDBA", ""), QByteArray("\x01\x1c\x06SYSDBA", 9));
    EXPECT_EQ(buildAttachParameterBlock("   ", ""), QByteArray("\x01", 1));
    // Passing false appends one more item whose value is a single byte.
    EXPECT_EQ(buildAttachParameterBlock("SYSDBA", "", false), QByteArray("\x01\x1c\x06SYSDBA\x48\x01\x01", 12))
        << "without the database's triggers";
    // 255 is the most one length byte can hold: 1 version byte + 3 for the one-letter user + 2
    // header bytes + 255 password bytes.
    EXPECT_EQ(buildAttachParameterBlock("u", QByteArray(255, 'p')).size(), 1 + 3 + 2 + 255);
    try {
        // A value one byte longer cannot be encoded, so the builder throws rather than cut the
        // value.
        buildAttachParameterBlock("SYSDBA", QByteArray(256, 'p'));
        ADD_FAILURE() << "accepted";
    } catch (const BresolanError &e) {
        EXPECT_EQ(e.message(), "Invalid DPB: Contents over 255 characters");
    }
}

TEST(ParameterBlocks, TransactionBlockBytes)
{
    // Version 3, read, concurrency (snapshot), no wait.
    EXPECT_EQ(buildTransactionParameterBlock(), QByteArray("\x03\x08\x02\x07", 4));
}

TEST(SavedPassword, IsTheBuildSetting)
{
    EXPECT_EQ(savedPassword(), "masterkey");
}

TEST(IscErrorText, LayoutTrimmingRepeatsAndLimit)
{
    // The first two messages differ only in surrounding blanks, so after trimming the second
    // counts as a repeat and is dropped. The fixed header carries the code, and every line ends in
    // CR LF.
    EXPECT_EQ(formatIscErrorText(335544472, {QStringLiteral("  Your user name and password are not defined. "),
                                             QStringLiteral("Your user name and password are not defined."),
                                             QStringLiteral("next")}),
              "ISC ERROR CODE:335544472\r\n\r\nISC ERROR MESSAGE:\r\n"
              "Your user name and password are not defined.\r\nnext\r\n");
    // Only a repeat of the line just before is dropped.
    EXPECT_EQ(formatIscErrorText(1, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}),
              "ISC ERROR CODE:1\r\n\r\nISC ERROR MESSAGE:\r\na\r\nb\r\na\r\n");
    // The whole text, header included, is cut to 255 characters, so 400 message characters cannot
    // all fit.
    const QString longText = formatIscErrorText(1, {QString(400, u'x')});
    EXPECT_EQ(longText.size(), 255);
}

TEST(TextDecoding, ByCharacterSet)
{
    const QByteArray win1252("Zo\xeb \xdcmlaut \x80 \x93q\x94 \x81");
    // Under id 53 each byte becomes one character, as the expected string shows; byte 0x81 comes
    // out as U+0081. Ids 0 and 21 decode the same way decodeWindows1252 does, and id 4 decodes
    // UTF-8.
    EXPECT_EQ(decodeColumnText(win1252.constData(), win1252.size(), 53),
              QString::fromUtf8("Zoë Ümlaut € “q” \xc2\x81"));
    EXPECT_EQ(decodeColumnText(win1252.constData(), win1252.size(), 0), decodeWindows1252(win1252.constData(), win1252.size()));
    EXPECT_EQ(decodeColumnText(win1252.constData(), win1252.size(), 21), decodeWindows1252(win1252.constData(), win1252.size()));
    const QByteArray utf8 = QStringLiteral("Zoë 漢字").toUtf8();
    EXPECT_EQ(decodeColumnText(utf8.constData(), utf8.size(), 4), QStringLiteral("Zoë 漢字"));
}

// An alias of the server's configuration is a name for a file; a macro only the server expands,
// a database's own settings block and comments name none.
TEST(DatabaseAliases, AliasesOfTheServerConfiguration)
{
    // The text mixes entries that must not count: a commented line, values built on $(...) macros,
    // a definition inside a braced block, and a later second definition. Only the plain top-level
    // line with a trailing comment and the quoted line, whose '#' belongs to the value, give
    // files.
    const QByteArray configuration = "# medical = /not/this.gdb\n"
                                     "employee = $(dir_sampleDb)/employee.fdb\n"
                                     "security.db = $(dir_secDb)/security3.fdb\n"
                                     "{\n\tRemoteAccess = false\n\tmedical = /in/a/block.gdb\n}\n"
                                     "  medical   =   /srv/practice/medical.gdb   # the practice\n"
                                     "quoted = \"/srv/a #1/medical.gdb\"\n"
                                     "medical = /srv/second/definition.gdb\n";
    // A file path given as the name is not an alias, and neither is the empty name.
    const struct
    {
        const char *name;
        const char *file; // nullptr: no alias
    } cases[] = {
        {"medical", "/srv/practice/medical.gdb"}, // the first definition counts
        {"Medical", nullptr},                     // compared with its case, as the server does here
        {"quoted", "/srv/a #1/medical.gdb"},
        {"employee", nullptr},
        {"RemoteAccess", nullptr},
        {"/srv/practice/medical.gdb", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // aliasedFile takes the configuration's text rather than a file path, so the test reads no
        // file.
        const std::optional<QString> file = aliasedFile(QString::fromUtf8(c.name), configuration);
        if (c.file)
            EXPECT_EQ(file, QString::fromUtf8(c.file));
        else
            EXPECT_FALSE(file.has_value()) << file->toStdString();
    }
}

} // namespace
