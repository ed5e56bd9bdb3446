/*
 * Reads the [Signing] keys of the configuration file into PackSigningSettings, all of them kept as
 * read.
 */
#include "ui/PackSigningConfig.h"

#include "startup/IniFile.h"

namespace bresolan {

PackSigningSettings packSigningSettings(const QString &configPath)
{
    const auto value = [&](const char *key) {
        return readProfileString(configPath, QStringLiteral("Signing"), QString::fromLatin1(key));
    };
    PackSigningSettings settings;
    settings.keyFile = value("SignKey");
    settings.certificateFile = value("SignCert");
    settings.timestampUrl = value("TimestampUrl");
    settings.trustCaFile = value("TrustCa");
    settings.trustTsaFile = value("TrustTsa");
    // Only "1", "yes" or "true", in any letter case, make the timestamp optional; an empty or
    // other value leaves it required.
    const QString optional = value("TimestampOptional").toLower();
    settings.timestampOptional = optional == QLatin1String("1") || optional == QLatin1String("yes") || optional == QLatin1String("true");
    return settings;
}

} // namespace bresolan
