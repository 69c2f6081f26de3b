/*
 * Builds the pages of the statistics window and fills them with figures. The constructors set up
 * widgets, models and charts once; the show methods then only replace the contents. Tables that
 * can be sorted read their model through a proxy, so a row on screen is not a row of the list:
 * selections and shown orders are mapped back to the source before an item is looked up. In the
 * member's part, the comment list and the stored comments share their row numbers, which is how a
 * selected line finds its full text.
 */
#include "ReportPanels.h"

#include "EventGuard.h"
#include "ReportCharts.h"
#include "ReportModels.h"
#include "ReportPrint.h"
#include "TextSizeDelegate.h"

#include <QChartView>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Counted after white space is folded, without the ellipsis: a line of 130 characters shows its
// first 120 and "…", one of exactly 120 is left whole.
constexpr int CommentPreviewLength = 120;
// A comment whose rating is set aside, above its whole text.
const QString SetAsideCommentNote = QStringLiteral("这条评分已作废（%1），不计入任何统计。\n\n");
const QString CommentsTitle = QStringLiteral("留言");

// The positions in this list are the values of TrendSubject below, so the two must keep the same
// order.
const QStringList TrendSubjects{QStringLiteral("全部员工"), QStringLiteral("所选员工")};
enum TrendSubject { Everyone, SelectedMember };
// TrendPanel::step() takes index 0 for months and the other entry for weeks; a new or moved entry
// needs a change there too.
const QStringList TrendSteps{QStringLiteral("按月"), QStringLiteral("按周")};

// The table comes back without a parent, and the view does not take over the model. The caller
// puts the table into a layout or splitter, which gives it an owner, and parents the model itself.
QTableView* makeTable(const QString& objectName, QAbstractItemModel* model) {
    auto* table = new QTableView;
    table->setObjectName(objectName);
    table->setModel(model);
    table->setItemDelegate(new TextSizeDelegate(table));
    table->setSortingEnabled(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Rows get one fixed height from the font, which is enough because word wrap is off.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

// The proxy only sorts and filters nothing out, so it has as many rows as its source. It keeps the
// chosen column and direction when the source is reset, so a new load appears in the order the
// user picked.
QSortFilterProxyModel* makeSortProxy(QAbstractItemModel* model, QObject* parent) {
    auto* proxy = new QSortFilterProxyModel(parent);
    proxy->setSourceModel(model);
    proxy->setSortRole(FiguresModelBase::SortRole);
    // Concerns keys that are strings: they compare by the rules of the locale rather than by
    // character code.
    proxy->setSortLocaleAware(true);
    return proxy;
}

// The view takes ownership of the chart; the panels keep a plain pointer to it for redrawing.
QChartView* makeChartView(const QString& objectName, QChart* chart) {
    auto* view = new QChartView(chart);
    view->setObjectName(objectName);
    view->setRenderHint(QPainter::Antialiasing);
    // A load lays the whole chart out anew. Painted as a whole it is painted within one rectangle;
    // the least update would paint it within the region of every item changed, and the painter
    // would clip each line to that region span by span, nearly as much again as the painting.
    view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    view->setMinimumSize(360, 220);
    return view;
}

// A tab's page that is one view, edge to edge as the view alone would be.
void holdOnly(QWidget* page, QWidget* view) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

// The rows of a sorted table in the order shown.
template <typename Item>
QList<Item> inShownOrder(const QList<Item>& items, const QSortFilterProxyModel* proxy) {
    // `items` must be the very list the proxy's source model was filled with, as source rows are
    // used as positions in it. If the proxy shows source rows 2, 0, 1, the result is items[2],
    // items[0], items[1].
    QList<Item> shown;
    shown.reserve(items.size());
    for (int row = 0; row < proxy->rowCount(); ++row)
        shown << items[proxy->mapToSource(proxy->index(row, 0)).row()];
    return shown;
}

QString countersSummary(const CounterReport& report) {
    if (report.counters.isEmpty())
        return QStringLiteral("没有评分终端的记录。");
    return QStringLiteral(
               "共 %1 台评分终端，其中 %2 台超过 %3 个工作日没有评分（按数据库服务器的时间 "
               "%4）。长时间没有评分的终端，常常是终端出了故障。")
        .arg(report.counters.size())
        .arg(report.silentCount())
        .arg(report.silentAfterWorkingDays)
        .arg(report.serverTime.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

// One line of a comment for the list; the whole text is shown below the list.
QString commentPreview(const QString& memo) {
    // Folds line breaks and runs of blanks into single spaces, so a comment of several lines fits
    // one row.
    QString line = memo.simplified();
    if (line.size() > CommentPreviewLength)
        line = line.left(CommentPreviewLength) + QStringLiteral("…");
    return line;
}

} // namespace

// A label left to itself guesses whether its text is rich text; fixed to plain text, it shows
// markup characters in the data as they are.
QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// --- Staff ---------------------------------------------------------------------------------------

StaffPanel::StaffPanel(QWidget* parent) : QWidget(parent) {
    model_ = new StaffTableModel(this);
    proxy_ = makeSortProxy(model_, this);
    table_ = makeTable(QStringLiteral("staffTable"), proxy_);
    table_->sortByColumn(StaffColumn::Rank, Qt::AscendingOrder);
    // The name column takes the width left over, in place of the fit to contents that makeTable()
    // sets for the whole header.
    table_->horizontalHeader()->setSectionResizeMode(StaffColumn::Name, QHeaderView::Stretch);
    holdOnly(this, table_);
}

// Whether the column of other scores shows is decided anew with each load, as it depends on the
// figures.
void StaffPanel::showStaff(const ReportFigures& figures) {
    model_->setStaff(figures.staff);
    table_->setColumnHidden(StaffColumn::OtherScores,
                            !shownStaffColumns(figures).contains(StaffColumn::OtherScores));
}

// Selects the member by number, whatever the case of its letters, and falls back to the first row
// when the number is not found. If several rows carry the number, the lowest on screen wins:
// matches in shown rows 3 and 7 select row 7. Returns false only when the table is empty. Belongs
// after showStaff(), whose reset drops the selection.
bool StaffPanel::selectAgain(const QString& wkNum) {
    int row = 0;
    const QList<StaffFigures>& staff = model_->staff();
    for (int i = 0; i < staff.size(); ++i) {
        if (staff[i].wkNum.compare(wkNum, Qt::CaseInsensitive) == 0)
            row = std::max(row, proxy_->mapFromSource(model_->index(i, 0)).row());
    }
    if (proxy_->rowCount() == 0)
        return false;
    // The reset left no row current, so selecting one always reports the change.
    table_->selectRow(row);
    return true;
}

void StaffPanel::clear() {
    model_->setStaff({});
}

// The selection model belongs to the model set on the table, so this connection holds as long as
// the table keeps its proxy. A further call adds a callback and does not replace the earlier one.
void StaffPanel::setMemberChanged(std::function<void()> changed) {
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [changed = std::move(changed)] { changed(); });
}

// The pointer leads into the model's own list and is good only until the next showStaff() or
// clear(). It is null when no row is current.
const StaffFigures* StaffPanel::selectedMember() const {
    const QModelIndex current = table_->selectionModel()->currentIndex();
    if (!current.isValid())
        return nullptr;
    const int row = proxy_->mapToSource(current).row();
    return row >= 0 && row < model_->staff().size() ? &model_->staff()[row] : nullptr;
}

QList<StaffFigures> StaffPanel::shownStaff() const {
    return inShownOrder(model_->staff(), proxy_);
}

// Goes by the hidden state of the table, so the result follows what showStaff() last decided, in
// the order of StaffColumn.
QList<int> StaffPanel::shownColumns() const {
    QList<int> columns;
    for (int column = 0; column < StaffColumn::Count; ++column) {
        if (!table_->isColumnHidden(column))
            columns << column;
    }
    return columns;
}

bool StaffPanel::isEmpty() const {
    return proxy_->rowCount() == 0;
}

// --- Jobs ----------------------------------------------------------------------------------------

JobsPanel::JobsPanel(QWidget* parent) : QWidget(parent) {
    model_ = new JobTableModel(this);
    proxy_ = makeSortProxy(model_, this);
    QTableView* table = makeTable(QStringLiteral("jobTable"), proxy_);
    table->sortByColumn(JobColumn::Number, Qt::AscendingOrder);
    table->horizontalHeader()->setSectionResizeMode(JobColumn::Name, QHeaderView::Stretch);
    holdOnly(this, table);
}

void JobsPanel::showJobs(const QList<JobFigures>& jobs) {
    model_->setJobs(jobs);
}

// Follows the sorting the user chose in the table, not the order the jobs were loaded in.
QList<JobFigures> JobsPanel::shownJobs() const {
    return inShownOrder(model_->jobs(), proxy_);
}

// --- Averages ------------------------------------------------------------------------------------

AveragesPanel::AveragesPanel(QWidget* parent) : QWidget(parent) {
    chart_ = makeReportChart(ChartLook::screen());
    holdOnly(this, makeChartView(QStringLiteral("averageChart"), chart_));
}

// The leading :: is needed: inside the class the method's own name hides the free function that
// draws the chart. The other panels call their chart functions the same way.
void AveragesPanel::showAverages(const ReportFigures& figures) {
    ::showAverages(chart_, figures, ChartLook::screen());
}

// --- Trend ---------------------------------------------------------------------------------------

TrendPanel::TrendPanel(QWidget* parent) : QWidget(parent) {
    subjectFilter_ = new QComboBox;
    subjectFilter_->setObjectName(QStringLiteral("trendSubject"));
    subjectFilter_->addItems(TrendSubjects);
    stepFilter_ = new QComboBox;
    stepFilter_->setObjectName(QStringLiteral("trendStep"));
    stepFilter_->addItems(TrendSteps);

    auto* choices = new QHBoxLayout;
    choices->setContentsMargins(0, 0, 0, 0);
    choices->addWidget(plainLabel(QStringLiteral("对象")));
    choices->addWidget(subjectFilter_);
    choices->addSpacing(16);
    choices->addWidget(plainLabel(QStringLiteral("周期")));
    choices->addWidget(stepFilter_);
    choices->addStretch(1);

    chart_ = makeReportChart(ChartLook::screen());
    model_ = new TrendTableModel(this);
    QTableView* table = makeTable(QStringLiteral("trendTable"), model_);
    // This table reads the model without a proxy, so clicks on its header would have nothing that
    // sorts. Its rows stay in the order of the trend's points.
    table->setSortingEnabled(false);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(makeChartView(QStringLiteral("trendChart"), chart_));
    split->addWidget(table);
    split->setChildrenCollapsible(false);
    split->setSizes({760, 420});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(split, 1);
}

bool TrendPanel::ofSelectedMember() const {
    return subjectFilter_->currentIndex() == SelectedMember;
}

TrendStep TrendPanel::step() const {
    return stepFilter_->currentIndex() == 0 ? TrendStep::Month : TrendStep::Week;
}

// activated comes from a choice by the user, not from an index set in code, and also when the same
// entry is picked again.
void TrendPanel::setChoiceChanged(const std::function<void()>& changed) {
    connect(subjectFilter_, &QComboBox::activated, this, changed);
    connect(stepFilter_, &QComboBox::activated, this, changed);
}

// The parameter is moved from first; model and chart are then both fed from trend_, so they show
// the same figures.
void TrendPanel::showTrend(TrendFigures trend, const QString& subject) {
    trend_ = std::move(trend);
    subject_ = subject;
    model_->setTrend(trend_);
    ::showTrend(chart_, trend_, subject_, ChartLook::screen());
}

// --- Counters ------------------------------------------------------------------------------------

CountersPanel::CountersPanel(QWidget* parent) : QWidget(parent) {
    label_ = plainLabel(QString());
    label_->setObjectName(QStringLiteral("countersLabel"));
    label_->setWordWrap(true);
    model_ = new CounterTableModel(this);
    proxy_ = makeSortProxy(model_, this);
    QTableView* table = makeTable(QStringLiteral("counterTable"), proxy_);
    // As loaded: the silent counters first.
    table->sortByColumn(-1, Qt::AscendingOrder);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(table, 1);
}

void CountersPanel::showCounters(const CounterReport& report) {
    model_->setCounters(report.counters);
    label_->setText(countersSummary(report));
}

// Leaves the label blank. An empty report passed to showCounters() would instead state that there
// are no records.
void CountersPanel::clear() {
    model_->setCounters({});
    label_->clear();
}

QList<CounterFigures> CountersPanel::shownCounters() const {
    return inShownOrder(model_->counters(), proxy_);
}

// --- The selected member -------------------------------------------------------------------------

MemberPanel::MemberPanel(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    distributionChart_ = makeReportChart(ChartLook::screen());

    commentList_ = new QTreeWidget;
    commentList_->setObjectName(QStringLiteral("commentList"));
    commentList_->setItemDelegate(new TextSizeDelegate(commentList_));
    commentList_->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("分数"),
                                   QStringLiteral("职务"), QStringLiteral("留言")});
    commentList_->setRootIsDecorated(false);
    // Lets the tree measure one row for all of them, which holds because the previews are single
    // lines.
    commentList_->setUniformRowHeights(true);
    commentList_->setAlternatingRowColors(true);
    commentList_->setWordWrap(false);
    commentList_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    commentList_->header()->setStretchLastSection(true);

    commentText_ = new QPlainTextEdit;
    commentText_->setObjectName(QStringLiteral("commentText"));
    commentText_->setReadOnly(true);
    commentText_->setPlaceholderText(QStringLiteral("选择一条留言，在这里查看全文"));
    // Five lines of text at most, so that the list gets the rest of the height.
    commentText_->setMaximumHeight(commentText_->fontMetrics().height() * 5);

    commentGroup_ = new QGroupBox(CommentsTitle);
    commentGroup_->setObjectName(QStringLiteral("commentGroup"));
    auto* layout = new QVBoxLayout(commentGroup_);
    layout->addWidget(commentList_, 1);
    layout->addWidget(commentText_);

    addWidget(makeChartView(QStringLiteral("distributionChart"), distributionChart_));
    addWidget(commentGroup_);
    setChildrenCollapsible(false);
    setSizes({460, 720});
    connect(commentList_, &QTreeWidget::currentItemChanged, this,
            guarded(this, &MemberPanel::selectedCommentChanged));
}

void MemberPanel::showDistribution(const StaffFigures* member) {
    ::showDistribution(distributionChart_, member, ChartLook::screen());
}

// Empties the comment part and names the member in the title, or shows the bare title for null. It
// has to run before showComments(), which adds rows without removing old ones. The list is cleared
// ahead of comments_, so a change of the current item reported meanwhile still finds the comments
// its rows stand for.
void MemberPanel::showMember(const StaffFigures* member) {
    commentList_->clear();
    commentText_->clear();
    comments_.clear();
    commentGroup_->setTitle(
        member ? QStringLiteral("%1（%2）的留言").arg(member->name, member->wkNum) : CommentsTitle);
}

void MemberPanel::showComments(const StaffFigures& member, QList<RatingComment> comments,
                               const QList<JobTitle>& jobTitles) {
    comments_ = std::move(comments);
    // A list that reaches the limit may have left out older comments, so the title says that only
    // the latest are shown. With one fewer, the title from showMember() stays.
    if (comments_.size() == CommentLimit)
        commentGroup_->setTitle(QStringLiteral("%1（%2）的留言（最近 %3 条）")
                                    .arg(member.name, member.wkNum)
                                    .arg(CommentLimit));
    for (const RatingComment& comment : std::as_const(comments_)) {
        // Constructed with the list as parent, the item is appended at its end. Row i therefore
        // stands for comments_[i], which selectedCommentChanged() relies on; sorting this list
        // would break that.
        auto* item = new QTreeWidgetItem(commentList_);
        item->setText(0, formatTime(comment.ratedAt));
        item->setText(1, formatScore(comment.score));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, jobNameOf(jobTitles, comment.jobNum));
        item->setText(3, commentPreview(comment.memo));
        if (comment.setAside) {
            // The mark goes in front of the shortened preview, so the cut at the preview length
            // cannot remove it.
            item->setText(3, setAsideMark(comment.setAsideReason) + item->text(3));
            for (int column = 0; column < commentList_->columnCount(); ++column)
                item->setForeground(column, QBrush(Qt::gray));
        }
    }
}

void MemberPanel::selectedCommentChanged() {
    // Without a current item the index is -1, as happens when the list is cleared; the text is
    // then emptied too.
    const int row = commentList_->indexOfTopLevelItem(commentList_->currentItem());
    if (row < 0 || row >= comments_.size()) {
        commentText_->clear();
        return;
    }
    const RatingComment& comment = comments_[row];
    // Starts from the memo as stored, with its line breaks, not from the preview. A comment both
    // set aside and cut gets the note above and the remark on its length below.
    QString text = comment.memo;
    if (comment.setAside)
        text.prepend(SetAsideCommentNote.arg(comment.setAsideReason));
    if (comment.memoCut)
        text += QStringLiteral("\n\n（留言过长，只显示前 %1 个字。）").arg(MemoLength);
    commentText_->setPlainText(text);
}
