/*
 * Builds a top-level window that is deleted on close and lists one provider's visits. The window
 * shows the grid's six figures with their share bands and a red line when the listed counts differ
 * from them. Below that come the provider and Show selectors, a line count, Save and Close, and
 * the sortable list backed by a VisitsModel. The constructor calls the builders in order; each
 * creates the member widgets that the layout and connectControls use afterwards. The provider
 * selector stays hidden until setProviderChoice supplies names and a callback. Save writes the
 * rows in their current filter and sort order as CSV, with the dialog and the write run inside the
 * boundary callback given at construction.
 */
#include "ui/VisitsWindow.h"

#include "audit/VisitCsv.h"
#include "base/ReplacingFile.h"
#include "grid/GridSnapshot.h"
#include "ui/Accessibility.h"
#include "ui/EnterPressesButtons.h"
#include "ui/FocusedCellView.h"
#include "ui/ResultsModel.h"
#include "ui/VisitsModel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace bresolan {

namespace {

QLabel *figureLabel(QWidget *parent, const QString &text, const std::optional<ShareBand> &band,
                    const QString &tip)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMargin(2);
    // The minimum width fits the widest share text, "100.0%", plus the 2-pixel margin on each
    // side, so the figures do not jump as values change.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("100.0%")) + 6);
    if (band) {
        const QColor background = bandColour(*band);
        label->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: %2; border: 1px solid %3; }")
                                 .arg(background.name(), GridLook::text().name(), GridLook::gridLine().name()));
    }
    label->setToolTip(tip);
    return label;
}

// The provider selector lists another provider's visits only when one is chosen: the arrow
// keys open its list instead of stepping through the providers, each a listing of its own.
class ChooseInList : public QObject
{
public:
    using QObject::QObject;

protected:
    // Consuming the step keys keeps the current index from changing, so no listing starts until
    // the user picks from the opened list. Alt combinations pass through to the combo box's own
    // handling.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QComboBox *>(watched);
        if (box && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            static const int steps[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
            if (std::find(std::begin(steps), std::end(steps), key->key()) != std::end(steps)
                && !(key->modifiers() & Qt::AltModifier)) {
                box->showPopup();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

VisitsWindow::VisitsWindow(const VisitsSummary &summary, std::shared_ptr<const VisitLineStore> store,
                           QStringList leftOut, SaveDialog saveDialog,
                           std::function<void(const std::function<void()> &)> boundary, QWidget *parent)
    : QWidget(parent, Qt::Window), m_summary(summary), m_saveDialog(std::move(saveDialog)), m_boundary(std::move(boundary))
{
    setObjectName(QStringLiteral("frmVisits"));
    // Closing deletes the window and, with it, its model and its shared hold on the store.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titleFor(summary.providerName));
    setFont(gridFont());
    markAsFrame(this);

    // The heading names the figures' dates; under it the grid's six figures, a line when the
    // list does not add up to them, the controls, the columns left out and the list.
    lblRange = new QLabel(QStringLiteral("%1: the grid's figures from its last refresh, %2 to %3")
                              .arg(summary.providerName, summary.startText, summary.endText),
                          this);
    lblRange->setObjectName(QStringLiteral("lblRange"));
    lblRange->setWordWrap(true);
    // The builders must run before the layout is assembled: they create lblMismatch, lblProvider,
    // cboProvider, cboFilter, lblCount, btnSave, btnClose, m_model and viewVisits, which the
    // layout and connectControls use.
    QGridLayout *figures = buildFigures(summary);
    buildMismatchLine(store->counts(), summary.counts);
    QHBoxLayout *controls = buildControls();
    QLabel *leftOutNote = nullptr;
    if (!leftOut.isEmpty()) {
        leftOutNote = new QLabel(QStringLiteral("Columns without a text form, not listed: ") + leftOut.join(QStringLiteral(", ")),
                                 this);
        leftOutNote->setObjectName(QStringLiteral("lblLeftOut"));
    }
    buildList(std::move(store));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblRange);
    layout->addLayout(figures);
    layout->addWidget(lblMismatch);
    if (leftOutNote)
        layout->addWidget(leftOutNote);
    layout->addLayout(controls);
    layout->addWidget(viewVisits, 1);
    connectControls();

    // Room for the list, within the screen.
    QSize size(900, 500);
    if (const QScreen *screen = parent ? parent->screen() : this->screen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 60));
    resize(size.expandedTo(minimumSizeHint()));
}

QGridLayout *VisitsWindow::buildFigures(const VisitsSummary &summary)
{
    // The grid's captions, rendered on one line and billed on the next, so that the window stays narrow.
    auto *figures = new QGridLayout;
    figures->setHorizontalSpacing(6);
    const struct
    {
        GridField field;
        QString text;
        std::optional<ShareBand> band;
        QString tip;
        QString description; // the exact share and band in words
    } shown[] = {
        {GridField::TotalRender, summary.totalRender, std::nullopt, {}, {}},
        {GridField::McRender, summary.mcRender, std::nullopt, {}, {}},
        {GridField::PctRender, summary.pctRender, summary.renderBand, summary.renderExplanation,
         shareDescriptionFor(summary.counts.mcRender, summary.counts.totalRender, summary.renderBand)},
        {GridField::TotalBilled, summary.totalBilled, std::nullopt, {}, {}},
        {GridField::McBilled, summary.mcBilled, std::nullopt, {}, {}},
        {GridField::PctBilled, summary.pctBilled, summary.billedBand, summary.billedExplanation,
         shareDescriptionFor(summary.counts.mcBilled, summary.counts.totalBilled, summary.billedBand)},
    };
    // Figures 0 to 2 go on row 0 and 3 to 5 on row 1, each as a caption and value pair. For
    // example, i = 4 gives row 1, caption in column 2 and value in column 3. The stretch on column
    // 6 keeps the pairs packed to the left.
    for (int i = 0; i < 6; ++i) {
        const auto &figure = shown[i];
        const int row = i / 3, column = 2 * (i % 3);
        auto *caption = new QLabel(QString::fromLatin1(gridColumn(figure.field).caption) + QLatin1Char(':'), this);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        figures->addWidget(caption, row, column);
        QLabel *value = figureLabel(this, figure.text, figure.band, figure.tip);
        // The value's object name is "lbl" followed by the field's name without its first six
        // characters.
        value->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(gridColumn(figure.field).name).mid(6));
        // Read with its caption: "% MCD Render 29.965 %, under 30 %" rather than a bare number.
        value->setAccessibleName(QString::fromLatin1(gridColumn(figure.field).caption));
        value->setAccessibleDescription(figure.description);
        m_figures.append(value);
        figures->addWidget(value, row, column + 1);
    }
    figures->setColumnStretch(6, 1);

    return figures;
}

void VisitsWindow::buildMismatchLine(const VisitLineStore::Counts &listed, const VisitLineStore::Counts &grid)
{
    // The list must add up to the figures; when it does not, say so rather than let it pass.
    lblMismatch = new QLabel(this);
    lblMismatch->setObjectName(QStringLiteral("lblMismatch"));
    lblMismatch->setWordWrap(true);
    lblMismatch->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
    // Only the four counts are compared; the share texts follow from them.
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

}

QHBoxLayout *VisitsWindow::buildControls()
{
    auto *controls = new QHBoxLayout;
    lblProvider = new QLabel(QStringLiteral("&Provider:"), this);
    cboProvider = new QComboBox(this);
    cboProvider->setObjectName(QStringLiteral("cboProvider"));
    cboProvider->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cboProvider->setMinimumContentsLength(24);
    lblProvider->setBuddy(cboProvider);
    // The filter is parented to the combo box, so it lives and dies with it.
    cboProvider->installEventFilter(new ChooseInList(cboProvider));
    // Hidden until setProviderChoice fills it.
    lblProvider->hide();
    cboProvider->hide();
    auto *filterLabel = new QLabel(QStringLiteral("S&how:"), this);
    cboFilter = new QComboBox(this);
    cboFilter->setObjectName(QStringLiteral("cboFilter"));
    cboFilter->addItems({QStringLiteral("All"), QStringLiteral("Rendered"), QStringLiteral("Billed"),
                         QStringLiteral("Medicaid only")});
    filterLabel->setBuddy(cboFilter);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    btnSave = new QPushButton(QStringLiteral("&Save..."), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Neither button is an auto-default, so Enter is left to pressButtonsWithEnter rather than to
    // whichever button last had focus.
    btnSave->setAutoDefault(false);
    btnSave->setToolTip(QStringLiteral("Save the visits shown (as the Show choice filters them) as comma-separated text"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    controls->addWidget(lblProvider);
    controls->addWidget(cboProvider);
    controls->addSpacing(12);
    controls->addWidget(filterLabel);
    controls->addWidget(cboFilter);
    controls->addSpacing(12);
    controls->addWidget(lblCount);
    controls->addStretch(1);
    controls->addWidget(btnSave);
    controls->addWidget(btnClose);

    return controls;
}

void VisitsWindow::buildList(std::shared_ptr<const VisitLineStore> store)
{
    m_model = new VisitsModel(std::move(store), this);
    viewVisits = new FocusedCellView<QTableView>(this);
    viewVisits->setObjectName(QStringLiteral("viewVisits"));
    viewVisits->setAccessibleName(QStringLiteral("Visits"));
    viewVisits->setModel(m_model);
    viewVisits->setSortingEnabled(true);
    // An indicator of -1 makes the model sort by no column, which rebuild treats as the store's
    // own order.
    viewVisits->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); // the list's own order
    viewVisits->setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewVisits->setSelectionBehavior(QAbstractItemView::SelectRows);
    viewVisits->setWordWrap(false);
    viewVisits->setTabKeyNavigation(false); // Tab goes on to the controls, the arrows move in the list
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
    // Column 4 is Medicaid; it is widened to fit "Primary carrier" even when the sampled lines do
    // not contain it.
    viewVisits->setColumnWidth(4, qMax(viewVisits->columnWidth(4),
                                       fontMetrics().horizontalAdvance(QStringLiteral("Primary carrier")) + 12));

}

void VisitsWindow::connectControls()
{
    const auto showCount = [this] {
        lblCount->setText(QStringLiteral("%1 of %2 visits").arg(m_model->rowCount()).arg(m_model->store().lineCount()));
    };
    showCount();
    connect(cboFilter, &QComboBox::currentIndexChanged, this, [this, showCount](int index) {
        // The Show items are added in the same order as the Filter enum, so the combo index casts
        // straight to a filter.
        m_model->setFilter(VisitsModel::Filter(index));
        showCount();
    });
    connect(btnSave, &QPushButton::clicked, this, &VisitsWindow::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    pressButtonsWithEnter(this);
    // The list has the focus at first, shown as keyboard focus: the arrows move in it, and no
    // key changes what is listed unseen.
    viewVisits->setFocus(Qt::ShortcutFocusReason);
    if (m_model->rowCount() > 0)
        viewVisits->setCurrentIndex(m_model->index(0, 0));

    // Tab runs provider, Show, Save, Close, then back to the list.
    setTabOrder(cboProvider, cboFilter);
    setTabOrder(cboFilter, btnSave);
    setTabOrder(btnSave, btnClose);
    setTabOrder(btnClose, viewVisits);

}

// Signals are blocked while refilling so that setting the current index fires no change. Only a
// user's activation asks the callback for a listing.
void VisitsWindow::setProviderChoice(const QStringList &names, int current, std::function<bool(int index)> choose)
{
    m_chooseProvider = std::move(choose);
    m_provider = current;
    cboProvider->blockSignals(true);
    cboProvider->clear();
    cboProvider->addItems(names);
    cboProvider->setCurrentIndex(current);
    cboProvider->blockSignals(false);
    lblProvider->show();
    cboProvider->show();
    connect(cboProvider, &QComboBox::activated, this, [this](int index) {
        // Re-choosing the shown provider does nothing.
        if (index == m_provider || !m_chooseProvider)
            return;
        // When the callback refuses, the selector goes back to the shown provider. When it
        // accepts, m_provider is left as it was, because this window goes on listing its own
        // provider.
        if (!m_chooseProvider(index))
            cboProvider->setCurrentIndex(m_provider);
    });
}

void VisitsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The focus is shown (its frame drawn) from the start, as after a key.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

QLabel *VisitsWindow::summaryLabel(int index) const
{
    // QList::value gives a null pointer for an index outside 0 to 5.
    return m_figures.value(index);
}

QString VisitsWindow::proposedFileName() const
{
    // Missing or invalid dates become "00000000", so the name keeps the same shape.
    const auto ymd = [](const std::optional<QDate> &date) {
        return date && date->isValid() ? date->toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("00000000");
    };
    // Only characters that every file system takes.
    QString provider = m_summary.providerKey;
    // Each character other than an ASCII letter, digit or hyphen becomes "_", so "A.B 2" becomes
    // "A_B_2".
    provider.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")), QStringLiteral("_"));
    QString name = QStringLiteral("Bresolan_Visits_%1_%2_%3").arg(provider, ymd(m_summary.start), ymd(m_summary.end));
    // The index follows the Filter enum order; All adds no suffix.
    static const char *const kFilterNames[] = {"", "_Rendered", "_Billed", "_Medicaid"};
    name += QString::fromLatin1(kFilterNames[int(m_model->filter())]);
    return name + QStringLiteral(".csv");
}

void VisitsWindow::saveTo(const QString &path) const
{
    const VisitLineStore &store = m_model->store();
    ReplacingFile file(path, ReplacingFile::Readers::OwnerAndGroup); // visit lines identify patients
    VisitCsvWriter writer([&file](QByteArrayView bytes) { file.write(bytes); }, store.columnNames());
    // Rows are written in the model's row order, so the file matches what the list shows, filtered
    // and sorted.
    for (int row = 0; row < m_model->rowCount(); ++row)
        writer.add(store.line(m_model->lineAt(row)));
    // The buffered lines are flushed into the file before commit puts the file in place.
    writer.flush();
    file.commit();
}

void VisitsWindow::btnSaveClick()
{
    m_boundary([this] {
        SaveDialogRequest request;
        request.fileName = proposedFileName();
        request.nameFilters = {QStringLiteral("Comma-separated text (*.csv)")};
        request.defaultSuffix = QStringLiteral("csv");
        request.confirmOverwrite = true; // another list may be there: the dialog asks
        const SaveDialogAnswer answer = m_saveDialog(this, request);
        // A cancelled dialog returns before the wait cursor is set.
        if (!answer.accepted)
            return;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor restores the cursor on any way out of saveTo, including an exception.
        struct Restore
        {
            ~Restore() { QGuiApplication::restoreOverrideCursor(); }
        } restore;
        saveTo(answer.path);
    });
}

} // namespace bresolan
