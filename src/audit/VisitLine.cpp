/*
 * Gives the text each carrier value shows in a visit list's Medicaid column; No, and any other
 * value, gives "No".
 */
#include "audit/VisitLine.h"

namespace bresolan {

QString medicaidCarrierText(MedicaidCarrier carrier)
{
    switch (carrier) {
    case MedicaidCarrier::Primary: return QStringLiteral("Primary carrier");
    case MedicaidCarrier::Other: return QStringLiteral("Other carrier");
    case MedicaidCarrier::Both: return QStringLiteral("Both carriers");
    case MedicaidCarrier::No: break;
    }
    return QStringLiteral("No");
}

} // namespace bresolan
