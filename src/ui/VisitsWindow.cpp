#include "VisitsWindow.h"

#include "GridSnapshot.h"
#include "ReplacingFile.h"
#include "VisitCsv.h"
#include "VisitsModel.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QLabel *figureLabel(QWidget *parent, const QString &text, const std::optional<ShareBand> &band,
                    const QString &tip)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMargin(2);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("100.0%")) + 6);
    if (band) {
        const QColor background = bandColour(*band);
        label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid %3; }")
                                 .arg(background.name(), GridLook::text().name(), GridLook::gridLine().name()));
    }
    label->setToolTip(tip);
    return label;
}

} // namespace

VisitsWindow::VisitsWindow(const VisitsSummary &summary, std::shared_ptr<const VisitLineStore> store,
                           QStringList leftOut, SaveDialog saveDialog,
                           std::function<void(const std::function<void()> &)> boundary, QWidget *parent)
    : QWidget(parent, Qt::Window), m_saveDialog(std::move(saveDialog)), m_boundary(std::move(boundary))
{
    setObjectName(QStringLiteral("frmVisits"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titleFor(summary.providerName));
    setFont(gridFont());

    // The summary: the date range, then the grid's six figures under the grid's captions.
    auto *range = new QLabel(summary.startText + QStringLiteral(" to ") + summary.endText, this);
    range->setObjectName(QStringLiteral("lblRange"));
    auto *figures = new QHBoxLayout;
    figures->addWidget(range);
    figures->addSpacing(12);
    const struct
    {
        GridField field;
        QString text;
        std::optional<ShareBand> band;
        QString tip;
    } shown[] = {
        {GridField::TotalRender, summary.totalRender, std::nullopt, {}},
        {GridField::McRender, summary.mcRender, std::nullopt, {}},
        {GridField::PctRender, summary.pctRender, summary.renderBand, summary.renderExplanation},
        {GridField::TotalBilled, summary.totalBilled, std::nullopt, {}},
        {GridField::McBilled, summary.mcBilled, std::nullopt, {}},
        {GridField::PctBilled, summary.pctBilled, summary.billedBand, summary.billedExplanation},
    };
    for (const auto &figure : shown) {
        figures->addWidget(new QLabel(QString::fromLatin1(gridColumn(figure.field).caption) + QLatin1Char(':'), this));
        QLabel *value = figureLabel(this, figure.text, figure.band, figure.tip);
        value->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(gridColumn(figure.field).name).mid(6));
        m_figures.append(value);
        figures->addWidget(value);
        figures->addSpacing(6);
    }
    figures->addStretch(1);

    // The list must add up to the figures; when it does not, say so rather than let it pass.
    const VisitLineStore::Counts listed = store->counts();
    const VisitLineStore::Counts &grid = summary.counts;
    lblMismatch = new QLabel(this);
    lblMismatch->setObjectName(QStringLiteral("lblMismatch"));
    lblMismatch->setWordWrap(true);
    lblMismatch->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
    if (listed.totalRender != grid.totalRender || listed.mcRender != grid.mcRender
        || listed.totalBilled != grid.totalBilled || listed.mcBilled != grid.mcBilled) {
        lblMismatch->setText(QStringLiteral("These visits do not add up to the grid's figures (listed: rendered %1, "
                                            "Medicaid %2; billed %3, Medicaid %4). The dates or the practice's data "
                                            "changed since the grid's last refresh: refresh the grid and open the "
                                            "visits again.")
                                 .arg(listed.totalRender)
                                 .arg(listed.mcRender)
                                 .arg(listed.totalBilled)
                                 .arg(listed.mcBilled));
    } else {
        lblMismatch->hide();
    }

    auto *controls = new QHBoxLayout;
    auto *filterLabel = new QLabel(QStringLiteral("Show:"), this);
    cboFilter = new QComboBox(this);
    cboFilter->setObjectName(QStringLiteral("cboFilter"));
    cboFilter->addItems({QStringLiteral("All"), QStringLiteral("Rendered"), QStringLiteral("Billed"),
                         QStringLiteral("Medicaid only")});
    filterLabel->setBuddy(cboFilter);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    btnSave = new QPushButton(QStringLiteral("Save..."), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setAutoDefault(false);
    btnSave->setToolTip(QStringLiteral("Save every visit of this list as comma-separated text"));
    controls->addWidget(filterLabel);
    controls->addWidget(cboFilter);
    controls->addSpacing(12);
    controls->addWidget(lblCount);
    controls->addStretch(1);
    controls->addWidget(btnSave);

    QLabel *leftOutNote = nullptr;
    if (!leftOut.isEmpty()) {
        leftOutNote = new QLabel(QStringLiteral("Columns without a text form, not listed: ") + leftOut.join(QStringLiteral(", ")),
                                 this);
        leftOutNote->setObjectName(QStringLiteral("lblLeftOut"));
    }

    m_model = new VisitsModel(std::move(store), this);
    viewVisits = new QTableView(this);
    viewVisits->setObjectName(QStringLiteral("viewVisits"));
    viewVisits->setModel(m_model);
    viewVisits->setSortingEnabled(true);
    viewVisits->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); // the list's own order
    viewVisits->setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewVisits->setSelectionBehavior(QAbstractItemView::SelectRows);
    viewVisits->setWordWrap(false);
    viewVisits->verticalHeader()->hide();
    viewVisits->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    viewVisits->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    viewVisits->horizontalHeader()->setSectionsMovable(true);
    // Widths from the header and the first lines only: measuring a hundred thousand cells would
    // cost the opening.
    const int sampled = qMin(m_model->rowCount(), 50);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        int width = fontMetrics().horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString()) + 24;
        for (int r = 0; r < sampled; ++r)
            width = qMax(width, fontMetrics().horizontalAdvance(m_model->data(m_model->index(r, c)).toString()) + 12);
        viewVisits->setColumnWidth(c, qBound(50, width, 300));
    }
    viewVisits->setColumnWidth(4, qMax(viewVisits->columnWidth(4),
                                       fontMetrics().horizontalAdvance(QStringLiteral("Primary carrier")) + 12));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(figures);
    layout->addWidget(lblMismatch);
    if (leftOutNote)
        layout->addWidget(leftOutNote);
    layout->addLayout(controls);
    layout->addWidget(viewVisits, 1);

    const auto showCount = [this] {
        lblCount->setText(QStringLiteral("%1 of %2 visits").arg(m_model->rowCount()).arg(m_model->store().lineCount()));
    };
    showCount();
    connect(cboFilter, &QComboBox::currentIndexChanged, this, [this, showCount](int index) {
        m_model->setFilter(VisitsModel::Filter(index));
        showCount();
    });
    connect(btnSave, &QPushButton::clicked, this, &VisitsWindow::btnSaveClick);
    resize(900, 500);
}

QLabel *VisitsWindow::summaryLabel(int index) const
{
    return m_figures.value(index);
}

void VisitsWindow::saveTo(const QString &path) const
{
    const VisitLineStore &store = m_model->store();
    ReplacingFile file(path);
    VisitCsvWriter writer([&file](QByteArrayView bytes) { file.write(bytes); }, store.columnNames());
    for (int line = 0; line < store.lineCount(); ++line)
        writer.add(store.line(line));
    writer.flush();
    file.commit();
}

void VisitsWindow::btnSaveClick()
{
    m_boundary([this] {
        SaveDialogRequest request;
        request.fileName = QStringLiteral("visits.csv");
        request.nameFilters = {QStringLiteral("Comma-separated text (*.csv)")};
        request.defaultSuffix = QStringLiteral("csv");
        const SaveDialogAnswer answer = m_saveDialog(this, request);
        if (!answer.accepted)
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore
        {
            ~Restore() { QGuiApplication::restoreOverrideCursor(); }
        } restore;
        saveTo(answer.path);
    });
}
