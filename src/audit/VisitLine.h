#pragma once
// One line of a visit list: an archive row that the visit-count statement counts for one
// provider, with what it counts for there, and the row's own columns as exact texts.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace bresolan {

enum class MedicaidCarrier { No, Primary, Other, Both };

// "No", "Primary carrier", "Other carrier", "Both carriers".
QString medicaidCarrierText(MedicaidCarrier carrier);

struct VisitLine
{
    qint32 addrId = 0;
    QString sigName;
    bool billed = false;   // counts in the provider's billed figures
    bool rendered = false; // counts in its rendered figures
    MedicaidCarrier medicaid = MedicaidCarrier::No;
    QStringList values;    // the archive row's columns that have a text form, in table order

    bool isMedicaid() const { return medicaid != MedicaidCarrier::No; }
};

} // namespace bresolan
