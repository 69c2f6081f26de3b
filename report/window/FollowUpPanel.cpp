/*
 * Lets a manager follow up poor ratings: filters and counts on top, the cases and the flagged
 * ratings on the left, the chosen case with its photo, trail and steps on the right. load stores
 * the connection, period, staff and job titles and fills all of it; a changed filter runs reload,
 * which replaces list_ and rebuilds the rows of caseList_. Row n of the widget stands for
 * list_.cases[n], so the two must change together. A step writes through FollowUp and then
 * reloads, and setting a rating aside or restoring it also refreshes the figures outside the list.
 */
#include "FollowUpPanel.h"

#include "Dialogs.h"
#include "Errors.h"
#include "EventGuard.h"
#include "FollowUpActions.h"
#include "Photo.h"
#include "Query.h"
#include "ReportTables.h"
#include "WaitCursor.h"

#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString AllStatesText = QStringLiteral("全部状态");
const QString AllStaffText = QStringLiteral("全部员工");
const QString OverdueOnlyText = QStringLiteral("只看超期");
const QString OverdueMark = QStringLiteral("（已超期）");
const QString CountsText = QStringLiteral("待处理 %1　处理中 %2　已办结 %3");
const QString OverdueCountText = QStringLiteral("超期 %1");
const QString SetAsideCountText = QStringLiteral("已作废的评分 %1 条，不计入任何统计。");
const QString NoCaseText = QStringLiteral("选择一条差评，在这里查看评分和处理经过。");
const QString MissingTablesText =
    QStringLiteral("数据库中找不到差评跟进所需的数据表（%1），这一页无法使用；其余统计照常。\n"
                   "在管理程序中点“统计员工评分”即可补建这些表，评分记录不受影响。");

// CaseHeaders and SetAsideHeaders differ in the last column alone. showList relies on that: it
// fills the first six cells the same way for both and branches at the seventh.
const QStringList CaseHeaders{QStringLiteral("评分时间"), QStringLiteral("员工"),
                              QStringLiteral("职务"),     QStringLiteral("分数"),
                              QStringLiteral("留言"),     QStringLiteral("状态"),
                              QStringLiteral("到期日")};
const QStringList SetAsideHeaders{QStringLiteral("评分时间"), QStringLiteral("员工"),
                                  QStringLiteral("职务"),     QStringLiteral("分数"),
                                  QStringLiteral("留言"),     QStringLiteral("状态"),
                                  QStringLiteral("作废原因")};
const QStringList TrailHeaders{QStringLiteral("时间"), QStringLiteral("事项"),
                               QStringLiteral("变化"), QStringLiteral("原因或处理情况"),
                               QStringLiteral("操作人")};

// loadFlagsShown fills these by position and also puts a failed read's message into the last
// column, the one that stretches.
const QStringList FlagHeaders{QStringLiteral("提示"), QStringLiteral("终端"),
                              QStringLiteral("员工"), QStringLiteral("时间"),
                              QStringLiteral("说明")};
const QString FlagsTitle = QStringLiteral("值得一看的评分（只是提示，不会自动作废）");
const QString FlagsPeriodTitle = QStringLiteral(
    "值得一看的评分：%1 至 %2（最多看所选期间的最后 %3 天；只是提示，不会自动作废）");
const QString FlagsFailedText = QStringLiteral("没有读到值得一看的评分：%1");

// The switch has no default, so a compiler that warns about unhandled enumerators can point to a
// rule added later. The empty text after it covers a value outside the enumeration.
QString ruleText(FlagRule rule) {
    switch (rule) {
    case FlagRule::Rhythm:
        return QStringLiteral("每到时间就评");
    case FlagRule::Burst:
        return QStringLiteral("短时间内集中评分");
    case FlagRule::DefaultCommentZero:
        return QStringLiteral("0 分配默认留言");
    case FlagRule::TopScoresOnly:
        return QStringLiteral("几乎全是 5 分");
    }
    return {};
}

// The placeholders are filled in one arg call in showCase, so a "%1" typed into a comment stays as
// it is. The order there must match the numbers here.
const QString RatingText = QStringLiteral("评分时间：%1\n评分终端：%2\n员工：%3（%4）\n"
                                          "职务：%5\n分数：%6\n留言：%7");
const QString NoCommentText = QStringLiteral("（无）");
const QString StartText = QStringLiteral("开始处理");
const QString CloseText = QStringLiteral("办结");
const QString NotePlaceholder = QStringLiteral("处理情况：做了什么、结果如何（办结时必填）");
const QString SetAsideButtonText = QStringLiteral("作废此评分");
const QString RestoreButtonText = QStringLiteral("恢复此评分");
// Suggestions for an editable box; any other text that is not blank is accepted as a reason too.
const QStringList SetAsideReasons{QStringLiteral("误触或测试"), QStringLiteral("恶意评价"),
                                  QStringLiteral("重复评价")};

const QString FollowUpTitle = QStringLiteral("差评跟进");
const QString NoteNeededText = QStringLiteral("办结前请在“处理情况”中写明做了什么。");
const QString ReasonNeededText = QStringLiteral("作废评分前请选择或填写原因。");
const QString RatingGoneText =
    QStringLiteral("这条评分已经不在数据库中（可能刚被删除），列表已刷新。");
const QString ChangeFailedText = QStringLiteral("没有保存：%1");
const QString IndexMissingText =
    QStringLiteral("差评跟进还缺少索引，评分多时打开列表和作废评分都较慢。索引只需建立一次，"
                   "建立时各终端照常评分。");
// A writer on the embedded store waits ten seconds for another's write (Engines.cpp), then fails.
const QString EmbeddedIndexMissingText =
    QStringLiteral("差评跟进还缺少索引，评分多时打开列表和作废评分都较慢。索引只需建立一次，"
                   "但建立期间各终端的评分要等待（每百万条评分约两秒），等待超过十秒的评分会失败，"
                   "请在无人评分时建立。");
const QString IndexButtonText = QStringLiteral("建立索引");
const QString IndexFailedText = QStringLiteral("没有建立索引：%1");

// The trail's codes as the managers read them.
QString stateText(const QString& code) {
    // These two codes are named here; any other code is left to caseStateName.
    if (code == FollowUp::ValidState)
        return QStringLiteral("有效");
    if (code == FollowUp::Removed)
        return QStringLiteral("随评分删除");
    return caseStateName(code);
}

// A trail line's event can also be a code that stateText knows: Removed is not one of the two
// kinds tested here and comes out as "随评分删除".
QString whatText(const QString& code) {
    if (code == FollowUp::MarkChange)
        return QStringLiteral("作废或恢复");
    if (code == FollowUp::CaseChange)
        return QStringLiteral("跟进");
    return stateText(code);
}

// The lists use uniform row heights, so a comment or note with line breaks has to become a single
// line before it goes into a cell.
QString oneLine(const QString& text) {
    return text.simplified();
}

// The list is made without a parent; the splitter or layout it is added to takes it over. The
// object name lets the widget be found from outside the panel.
QTreeWidget* makeList(const QString& objectName, const QStringList& headers) {
    auto* list = new QTreeWidget;
    list->setObjectName(objectName);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    // The view measures one row and uses its height for the others, which keeps long lists quick
    // but requires one-line cells.
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setWordWrap(false);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->header()->setStretchLastSection(true);
    return list;
}

constexpr QSize PhotoSize(96, 128);

// Staff number, terminal and time together identify a rating. The comparison is exact, unlike the
// lookups of names, which ignore case.
bool sameRating(const FollowUp::RatingKey& one, const FollowUp::RatingKey& other) {
    return one.wkNum == other.wkNum && one.clientIp == other.clientIp &&
           one.ratedAt == other.ratedAt;
}

} // namespace

FollowUpPanel::FollowUpPanel(Query& query, QWidget* parent) : QWidget(parent), query_(query) {
    buildPanel();
}

void FollowUpPanel::buildPanel() {
    missingLabel_ = new QLabel;
    missingLabel_->setObjectName(QStringLiteral("caseMissing"));
    missingLabel_->setWordWrap(true);
    // The label can show the text of a database error, which must not be taken for rich text.
    missingLabel_->setTextFormat(Qt::PlainText);
    missingLabel_->hide();
    caseList_ = makeList(QStringLiteral("caseList"), CaseHeaders);

    auto* left = new QSplitter(Qt::Vertical);
    left->addWidget(caseList_);
    left->addWidget(buildFlags());
    left->setChildrenCollapsible(false);
    left->setSizes({320, 140});

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(buildCaseDetail());
    split->setChildrenCollapsible(false);
    split->setSizes({640, 540});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buildFilters());
    layout->addWidget(missingLabel_);
    layout->addWidget(buildIndexBar());
    layout->addWidget(split, 1);
    // The handlers are connected after all the builders have run, because connect needs the
    // widgets they create. clear comes last for the same reason: it touches the lists, the labels
    // and the case's buttons.
    connectHandlers();
    clear();
}

// The state, overdue and staff filters with the counts per state.
QLayout* FollowUpPanel::buildFilters() {
    // Each entry carries its state code as data, and the code reads the data, never the text.
    // Empty data means no filter.
    stateFilter_ = new QComboBox;
    stateFilter_->setObjectName(QStringLiteral("caseStateFilter"));
    stateFilter_->addItem(AllStatesText, QString());
    stateFilter_->addItem(caseStateName(FollowUp::OpenState), FollowUp::OpenState);
    stateFilter_->addItem(caseStateName(FollowUp::WorkingState), FollowUp::WorkingState);
    stateFilter_->addItem(caseStateName(FollowUp::ClosedState), FollowUp::ClosedState);
    // This entry does not narrow the cases: it makes reload call loadSetAsideRatings, and the list
    // gets other headers and another count line.
    stateFilter_->addItem(caseStateName(FollowUp::SetAsideState), FollowUp::SetAsideState);
    overdueCheck_ = new QCheckBox(OverdueOnlyText);
    overdueCheck_->setObjectName(QStringLiteral("caseOverdueCheck"));
    staffFilter_ = new QComboBox;
    staffFilter_->setObjectName(QStringLiteral("caseStaffFilter"));
    // Until the first load the list of staff holds just this entry; fillStaffFilter rebuilds it,
    // and puts this entry back first.
    staffFilter_->addItem(AllStaffText, QString());
    countsLabel_ = new QLabel;
    countsLabel_->setObjectName(QStringLiteral("caseCounts"));
    overdueLabel_ = new QLabel;
    overdueLabel_->setObjectName(QStringLiteral("caseOverdueCount"));
    overdueLabel_->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));

    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(0, 0, 0, 0);
    filters->addWidget(new QLabel(QStringLiteral("状态")));
    filters->addWidget(stateFilter_);
    filters->addWidget(overdueCheck_);
    filters->addSpacing(16);
    filters->addWidget(new QLabel(QStringLiteral("员工")));
    filters->addWidget(staffFilter_);
    filters->addSpacing(16);
    filters->addWidget(countsLabel_);
    filters->addWidget(overdueLabel_);
    filters->addStretch(1);
    return filters;
}

// What the missing indexes cost, with the button that makes them; hidden while they are there.
QWidget* FollowUpPanel::buildIndexBar() {
    indexLabel_ = new QLabel;
    indexLabel_->setObjectName(QStringLiteral("caseIndexMissing"));
    indexLabel_->setWordWrap(true);
    indexLabel_->setTextFormat(Qt::PlainText);
    indexButton_ = new QPushButton(IndexButtonText);
    indexButton_->setObjectName(QStringLiteral("caseIndexButton"));
    indexBar_ = new QWidget;
    auto* indexLayout = new QHBoxLayout(indexBar_);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexLayout->addWidget(indexLabel_, 1);
    indexLayout->addWidget(indexButton_);
    // A widget hidden explicitly stays hidden when its parent is shown, so the bar does not appear
    // before showIndexBar has found an index missing.
    indexBar_->hide();
    return indexBar_;
}

// The ratings worth a look, below the cases.
QWidget* FollowUpPanel::buildFlags() {
    flagList_ = makeList(QStringLiteral("flagList"), FlagHeaders);
    flagsBox_ = new QGroupBox(FlagsTitle);
    auto* flagsLayout = new QVBoxLayout(flagsBox_);
    flagsLayout->addWidget(flagList_);
    return flagsBox_;
}

// The case selected: its rating with the staff member's photo, its trail, the note and the steps
// a manager takes on it.
QWidget* FollowUpPanel::buildCaseDetail() {
    photoLabel_ = new QLabel;
    photoLabel_->setObjectName(QStringLiteral("casePhoto"));
    // The size is the one showPhoto asks for. Being fixed, it keeps the layout still when one case
    // has a photo and the next has none.
    photoLabel_->setFixedSize(PhotoSize);
    photoLabel_->setFrameShape(QFrame::StyledPanel);
    ratingLabel_ = new QLabel(NoCaseText);
    ratingLabel_->setObjectName(QStringLiteral("caseRating"));
    // The text contains what a customer wrote, so it is shown literally and never read as markup.
    ratingLabel_->setTextFormat(Qt::PlainText);
    ratingLabel_->setWordWrap(true);
    ratingLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ratingLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* rating = new QHBoxLayout;
    rating->addWidget(photoLabel_, 0, Qt::AlignTop);
    rating->addWidget(ratingLabel_, 1);

    trailList_ = makeList(QStringLiteral("caseTrail"), TrailHeaders);

    noteEdit_ = new QPlainTextEdit;
    noteEdit_->setObjectName(QStringLiteral("caseNote"));
    noteEdit_->setPlaceholderText(NotePlaceholder);
    noteEdit_->setMaximumHeight(noteEdit_->fontMetrics().height() * 4);
    // A note is a few plain sentences: Tab moves on to the case's buttons, so that a manager can
    // write the note and take up or close the case from the keyboard.
    noteEdit_->setTabChangesFocus(true);

    auto* detail = new QGroupBox(QStringLiteral("评分和处理经过"));
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->addLayout(rating);
    detailLayout->addWidget(trailList_, 1);
    detailLayout->addWidget(noteEdit_);
    detailLayout->addLayout(buildSteps());
    return detail;
}

// Taking the case up, closing it, setting its rating aside with a reason, restoring it.
QLayout* FollowUpPanel::buildSteps() {
    startButton_ = new QPushButton(StartText);
    startButton_->setObjectName(QStringLiteral("caseStartButton"));
    closeButton_ = new QPushButton(CloseText);
    closeButton_->setObjectName(QStringLiteral("caseCloseButton"));
    reasonBox_ = new QComboBox;
    reasonBox_->setObjectName(QStringLiteral("setAsideReason"));
    reasonBox_->setEditable(true);
    reasonBox_->addItems(SetAsideReasons);
    // By default an editable box adds typed text to its entries on Enter. With NoInsert the
    // suggestions stay as they are, and the typed reason is still read from currentText.
    reasonBox_->setInsertPolicy(QComboBox::NoInsert);
    setAsideButton_ = new QPushButton(SetAsideButtonText);
    setAsideButton_->setObjectName(QStringLiteral("setAsideButton"));
    restoreButton_ = new QPushButton(RestoreButtonText);
    restoreButton_->setObjectName(QStringLiteral("restoreButton"));

    auto* steps = new QHBoxLayout;
    steps->addWidget(startButton_);
    steps->addWidget(closeButton_);
    steps->addSpacing(24);
    steps->addWidget(new QLabel(QStringLiteral("作废原因")));
    steps->addWidget(reasonBox_, 1);
    steps->addWidget(setAsideButton_);
    steps->addWidget(restoreButton_);
    return steps;
}

void FollowUpPanel::connectHandlers() {
    // activated is sent for a choice by the user and not for a change made by code, so refilling
    // the staff filter does not start a reload through it.
    connect(stateFilter_, &QComboBox::activated, this, guarded(this, &FollowUpPanel::reload));
    connect(overdueCheck_, &QCheckBox::toggled, this, guarded(this, &FollowUpPanel::reload));
    connect(staffFilter_, &QComboBox::activated, this, guarded(this, &FollowUpPanel::reload));
    // currentItemChanged covers the mouse, the keyboard and setCurrentItem alike; reload uses the
    // last of these to bring the details back.
    connect(caseList_, &QTreeWidget::currentItemChanged, this,
            guarded(this, &FollowUpPanel::selectedCaseChanged));
    connect(startButton_, &QPushButton::clicked, this,
            guarded(this, &FollowUpPanel::startCaseClick));
    connect(closeButton_, &QPushButton::clicked, this,
            guarded(this, &FollowUpPanel::closeCaseClick));
    connect(setAsideButton_, &QPushButton::clicked, this,
            guarded(this, &FollowUpPanel::setAsideClick));
    connect(restoreButton_, &QPushButton::clicked, this,
            guarded(this, &FollowUpPanel::restoreClick));
    connect(indexButton_, &QPushButton::clicked, this,
            guarded(this, &FollowUpPanel::addIndexClick));
}

// --- Loading ----------------------------------------------------------------------------------

void FollowUpPanel::load(const QString& dbConnStr, const ReportFilter& filter,
                         const QList<StaffFigures>& staff, const QList<JobTitle>& jobTitles,
                         const QDate& today) {
    dbConnStr_ = dbConnStr;
    filter_ = filter;
    staff_ = staff;
    jobTitles_ = jobTitles;
    today_ = today;
    // This must be set before reload, which returns at once while nothing is loaded. The staff
    // filter is filled first as well, since reload reads the chosen member from it.
    loaded_ = true;
    fillStaffFilter();
    reload();
    showIndexBar();
    loadFlagsShown();
}

void FollowUpPanel::clear() {
    // From here on a changed filter does nothing until the next load, so no query runs with the
    // old connection.
    loaded_ = false;
    // list_ is emptied before the widget, so a selection signal sent while the rows go finds no
    // case and shows none.
    list_ = CaseList();
    caseList_->clear();
    flags_.clear();
    flagList_->clear();
    countsLabel_->clear();
    overdueLabel_->clear();
    missingLabel_->hide();
    showCase(nullptr);
}

void FollowUpPanel::fillStaffFilter() {
    // The choice is remembered by staff number, not by position, since the new list may have other
    // members or another order.
    const QString chosen = staffFilter_->currentData().toString();
    const QSignalBlocker block(staffFilter_);
    staffFilter_->clear();
    staffFilter_->addItem(AllStaffText, QString());
    for (const StaffFigures& member : std::as_const(staff_))
        staffFilter_->addItem(QStringLiteral("%1（%2）").arg(member.name, member.wkNum),
                              member.wkNum);
    // findData gives -1 when the member is no longer listed, and max turns that into 0, the entry
    // for all staff. A member who moved from row 3 to row 5 is chosen again at row 5.
    staffFilter_->setCurrentIndex(std::max(0, staffFilter_->findData(chosen)));
}

bool FollowUpPanel::showingSetAside() const {
    return stateFilter_->currentData().toString() == FollowUp::SetAsideState;
}

void FollowUpPanel::reload() {
    if (!loaded_)
        return;
    // The key is copied, as selectedCase points into list_ and that list is replaced below.
    const std::optional<FollowUp::RatingKey> keep =
        selectedCase() ? std::optional(selectedCase()->rating) : std::nullopt;
    CaseFilter filter;
    filter.from = filter_.from;
    filter.to = filter_.to;
    filter.jobNum = filter_.jobNum;
    filter.wkNum = staffFilter_->currentData().toString();
    filter.overdueOnly = overdueCheck_->isChecked();
    const QString state = stateFilter_->currentData().toString();
    // The set-aside entry is left out of filter.state because it selects another query altogether;
    // empty data leaves the state unrestricted.
    if (!state.isEmpty() && state != FollowUp::SetAsideState)
        filter.state = state;
    try {
        WaitCursor waiting;
        // The tables are looked for on every reload, so the page starts working after they have
        // been added, without a new load.
        const QStringList missing = missingFollowUpTables(query_, dbConnStr_);
        if (!missing.isEmpty()) {
            // Without the tables there is nothing to list, and emptying list_ keeps showList from
            // drawing the cases of an earlier read.
            list_ = CaseList();
            missingLabel_->setText(MissingTablesText.arg(missing.join(QStringLiteral("、"))));
            missingLabel_->show();
        } else {
            missingLabel_->hide();
            list_ = showingSetAside() ? loadSetAsideRatings(query_, dbConnStr_, filter, today_)
                                      : loadCases(query_, dbConnStr_, filter, today_);
        }
    } catch (const DatabaseError& error) {
        // After a failed read the list is emptied too, so no rows remain that belong to other
        // filters than those now shown.
        list_ = CaseList();
        missingLabel_->setText(ChangeFailedText.arg(error.text()));
        missingLabel_->show();
    }
    showList();
    // Selects the same rating again if it is still listed. showList has lifted its signal block by
    // now, so setCurrentItem triggers selectedCaseChanged and the details fill again. A case that
    // no longer fits the filter is not found, and the details stay empty.
    for (int row = 0; keep && row < caseList_->topLevelItemCount(); ++row)
        if (sameRating(list_.cases[row].rating, *keep))
            caseList_->setCurrentItem(caseList_->topLevelItem(row));
}

void FollowUpPanel::showIndexBar() {
    // If the check itself fails this stays false, so the bar is hidden rather than offering a
    // button on a guess.
    bool missing = false;
    try {
        missing = indexesMissing(query_, dbConnStr_);
    } catch (const DatabaseError&) {
        // The list said what went wrong with the database.
    }
    // The text depends on the engine because building an index makes the terminals wait on the
    // embedded store, while elsewhere they go on rating.
    indexLabel_->setText(query_.engine() == EngineKind::Embedded ? EmbeddedIndexMissingText
                                                                 : IndexMissingText);
    indexBar_->setVisible(missing);
}

void FollowUpPanel::addIndexClick() {
    try {
        // The cursor object lives inside the try block, so it is gone before the message of the
        // catch appears.
        WaitCursor waiting;
        addMissingIndexes(query_, dbConnStr_);
    } catch (const DatabaseError& error) {
        Dialogs::current().message(MessageIcon::Warning, FollowUpTitle,
                                   IndexFailedText.arg(error.text()));
    }
    // Runs after a failure as well: the bar then follows what the database really has, and stays
    // visible if an index is still missing.
    reload();
    showIndexBar();
}

void FollowUpPanel::loadFlagsShown() {
    flagList_->clear();
    // The flags may cover less than the chosen period, at most its last FlagDays days, so the
    // title names the days actually searched.
    const ReportFilter period = flagPeriod(filter_, today_);
    flagsBox_->setTitle(
        FlagsPeriodTitle.arg(formatDay(period.from), formatDay(period.to)).arg(FlagDays));
    try {
        WaitCursor waiting;
        flags_ = loadFlags(query_, dbConnStr_, period,
                           [this](const QString& wkNum) { return staffName(wkNum); });
    } catch (const DatabaseError& error) {
        flags_.clear();
        // An item made with the list as its parent is appended to it and owned by it. This row
        // explains why there are no flags, where an empty list would look as if none had been
        // found.
        auto* row = new QTreeWidgetItem(flagList_);
        row->setText(4, FlagsFailedText.arg(error.text()));
        return;
    }
    for (const RatingFlag& flag : std::as_const(flags_)) {
        auto* row = new QTreeWidgetItem(flagList_);
        row->setText(0, ruleText(flag.rule));
        row->setText(1, flag.clientIp);
        // A flag can come without a staff number. The cell then stays blank, because staffName
        // would present the missing number as a deleted member.
        row->setText(2, flag.wkNum.isEmpty() ? QString() : staffName(flag.wkNum));
        row->setText(
            3, flag.from == flag.to
                   ? formatTime(flag.from)
                   : QStringLiteral("%1 至 %2").arg(formatTime(flag.from), formatTime(flag.to)));
        row->setText(4, flag.explanation);
        // The explanation can be wider than the column, so the tooltip repeats it in full.
        row->setToolTip(4, flag.explanation);
    }
}

// Built from list_, the same cases and the same name lookups as the rows on screen, so it follows
// the filters of the last reload.
TextTable FollowUpPanel::shownTable() const {
    return caseTable(
        list_.cases, [this](const QString& wkNum) { return staffName(wkNum); },
        [this](const QString& jobNum) { return jobName(jobNum); });
}

// --- Showing ----------------------------------------------------------------------------------

void FollowUpPanel::showList() {
    // list_ already holds the new cases while the widget still has the old rows. Without the
    // block, clearing them could send currentItemChanged, and selectedCase would match an old row
    // with a new case.
    const QSignalBlocker block(caseList_);
    caseList_->clear();
    caseList_->setHeaderLabels(showingSetAside() ? SetAsideHeaders : CaseHeaders);
    const QBrush overdueBrush(QColor(0xc0, 0x00, 0x00));
    for (const FollowUpCase& item : std::as_const(list_.cases)) {
        auto* row = new QTreeWidgetItem(caseList_);
        row->setText(0, formatTime(item.ratedAt));
        row->setText(1, staffName(item.rating.wkNum));
        row->setText(2, jobName(item.jobNum));
        row->setText(3, formatScore(item.score));
        row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        row->setText(4, oneLine(item.memo));
        row->setText(5, stateText(item.state));
        // A rating set aside has its reason in `note`. It needs no due date and no overdue colour,
        // so the rest of the loop is skipped.
        if (showingSetAside()) {
            row->setText(6, item.note);
            continue;
        }
        row->setText(6, item.due.toString(QStringLiteral("yyyy-MM-dd")) +
                            (item.overdue ? OverdueMark : QString()));
        if (item.overdue)
            for (int column = 0; column < CaseHeaders.size(); ++column)
                row->setForeground(column, overdueBrush);
    }
    showCounts();
    // The selection signal was blocked, so the details of the former case have to be cleared by
    // hand.
    showCase(nullptr);
}

void FollowUpPanel::showCounts() {
    // With a message showing and no cases, zeros would claim that nothing is open, so both counts
    // are blank. An empty result without a message does show its zeros. isHidden is asked because
    // isVisible is also false whenever the panel itself is not on screen.
    if (!missingLabel_->isHidden() && list_.cases.isEmpty()) {
        countsLabel_->clear();
        overdueLabel_->clear();
        return;
    }
    if (showingSetAside()) {
        countsLabel_->setText(SetAsideCountText.arg(list_.cases.size()));
        overdueLabel_->clear();
        return;
    }
    // These numbers come from list_.counts and not from the rows, unlike the set-aside count
    // above, which is the number of rows.
    countsLabel_->setText(
        CountsText.arg(list_.counts.open).arg(list_.counts.working).arg(list_.counts.closed));
    overdueLabel_->setText(OverdueCountText.arg(list_.counts.overdue));
}

// Without a current item the index is -1 and the result is null. The pointer leads into
// list_.cases and is good until the next reload, so callers must not use it after one.
const FollowUpCase* FollowUpPanel::selectedCase() const {
    const int row = caseList_->indexOfTopLevelItem(caseList_->currentItem());
    return row >= 0 && row < list_.cases.size() ? &list_.cases[row] : nullptr;
}

void FollowUpPanel::selectedCaseChanged() {
    showCase(selectedCase());
}

// Null stands for no selection: the fields are emptied, the buttons disabled and the hint shown.
// The old trail, note and photo are cleared first in either case, so nothing of the former case
// remains if a later read fails.
void FollowUpPanel::showCase(const FollowUpCase* item) {
    trailList_->clear();
    noteEdit_->clear();
    photoLabel_->clear();
    const bool setAside = item && item->state == FollowUp::SetAsideState;
    // The state decides the steps. An open case can be started, closed or set aside; one in
    // WorkingState can be closed or set aside; a closed one can be set aside; a rating set aside
    // can only be restored.
    startButton_->setEnabled(item && item->state == FollowUp::OpenState);
    closeButton_->setEnabled(item && !setAside && item->state != FollowUp::ClosedState);
    noteEdit_->setEnabled(item && !setAside);
    setAsideButton_->setEnabled(item && !setAside);
    restoreButton_->setEnabled(setAside);
    if (item == nullptr) {
        ratingLabel_->setText(NoCaseText);
        return;
    }
    ratingLabel_->setText(RatingText.arg(formatTime(item->ratedAt), item->rating.clientIp,
                                         staffName(item->rating.wkNum), item->rating.wkNum,
                                         jobName(item->jobNum), formatScore(item->score),
                                         item->memo.isEmpty() ? NoCommentText : item->memo));
    // For a rating set aside `note` is the reason and not an account of what was done, so it does
    // not go into the note field.
    if (!setAside)
        noteEdit_->setPlainText(item->note);
    showPhoto(item->rating.wkNum);
    showTrail(item->rating);
}

// showCase has already cleared the label, so an empty result or an error leaves the frame blank
// and the rest of the case usable.
void FollowUpPanel::showPhoto(const QString& wkNum) {
    try {
        const QByteArray bytes = loadStaffPhoto(query_, dbConnStr_, wkNum);
        if (!bytes.isEmpty())
            photoLabel_->setPixmap(Photo::fromBytes(bytes, PhotoSize).pixmap());
    } catch (const ImageError&) {
        // A photo that cannot be decoded shows none; the case is still there to follow up.
    } catch (const DatabaseError&) {
    }
}

void FollowUpPanel::showTrail(const FollowUp::RatingKey& rating) {
    QList<FollowUp::TrailLine> lines;
    try {
        // query_ is a reference to an object the panel was given, and trailOf takes no connection
        // string, so the connection is set right before the call. changeCase and changeMark do the
        // same.
        query_.setConnStr(dbConnStr_);
        lines = FollowUp::trailOf(query_, rating);
    } catch (const DatabaseError&) {
        return;
    }
    for (const FollowUp::TrailLine& line : std::as_const(lines)) {
        auto* row = new QTreeWidgetItem(trailList_);
        // Nineteen characters are a date and time down to the second: "2024-03-01 09:15:42.123"
        // would be shown as "2024-03-01 09:15:42".
        row->setText(0, line.at.left(19));
        row->setText(1, whatText(line.what));
        row->setText(
            2, QStringLiteral("%1 → %2").arg(stateText(line.oldState), stateText(line.newState)));
        row->setText(3, oneLine(line.note));
        row->setText(4, line.login.isEmpty()
                            ? line.account
                            : QStringLiteral("%1（%2）").arg(line.account, line.login));
    }
}

// Numbers are compared without regard to case, so "a01" finds "A01", and the first match wins. A
// rating can outlive its staff member; such a number gets DeletedStaffName instead of an empty
// cell.
QString FollowUpPanel::staffName(const QString& wkNum) const {
    for (const StaffFigures& member : staff_)
        if (member.wkNum.toCaseFolded() == wkNum.toCaseFolded())
            return member.name;
    return DeletedStaffName;
}

// Works like staffName, on the job titles handed to load.
QString FollowUpPanel::jobName(const QString& jobNum) const {
    for (const JobTitle& title : jobTitles_)
        if (title.jobNum.toCaseFolded() == jobNum.toCaseFolded())
            return title.jobName;
    return DeletedJobName;
}

// --- The manager's steps ----------------------------------------------------------------------

void FollowUpPanel::changeCase(const QString& state, const QString& note) {
    // `item` points into list_, so it is used before the reload at the end and not after it.
    const FollowUpCase* item = selectedCase();
    if (item == nullptr)
        return;
    FollowUp::Change change;
    try {
        query_.setConnStr(dbConnStr_);
        change =
            FollowUp::changeCase(query_, item->rating, state, note, FollowUp::computerAccount());
    } catch (const DatabaseError& error) {
        Dialogs::current().message(MessageIcon::Warning, FollowUpTitle,
                                   ChangeFailedText.arg(error.text()));
        // Returns without reloading, since a reload would refill the note field and lose the text
        // the manager typed. The step can be tried again as it stands.
        return;
    }
    // The reload below then takes the vanished rating off the list. Other results get no message;
    // the reloaded list shows the state the case now has.
    if (change == FollowUp::Change::NoSuchRating)
        Dialogs::current().message(MessageIcon::Information, FollowUpTitle, RatingGoneText);
    reload();
}

void FollowUpPanel::startCaseClick() {
    // Taking a case up needs no note, so an empty one is passed on as it is; closing is stricter.
    changeCase(FollowUp::WorkingState, noteEdit_->toPlainText().trimmed());
}

void FollowUpPanel::closeCaseClick() {
    const QString note = noteEdit_->toPlainText().trimmed();
    // The text is trimmed first, so a note of spaces or line breaks counts as empty. Nothing is
    // written, and the focus moves to the field that needs filling.
    if (note.isEmpty()) {
        Dialogs::current().message(MessageIcon::Information, FollowUpTitle, NoteNeededText);
        noteEdit_->setFocus();
        return;
    }
    changeCase(FollowUp::ClosedState, note);
}

// Setting aside and restoring share this path because they fail, report and reload in the same
// way. `reason` goes to whichever of the two is called.
void FollowUpPanel::changeMark(bool setAside, const QString& reason) {
    const FollowUpCase* item = selectedCase();
    if (item == nullptr)
        return;
    FollowUp::Change change;
    try {
        query_.setConnStr(dbConnStr_);
        const QString account = FollowUp::computerAccount();
        change = setAside ? FollowUp::setAside(query_, item->rating, reason, account)
                          : FollowUp::restore(query_, item->rating, reason, account);
    } catch (const DatabaseError& error) {
        Dialogs::current().message(MessageIcon::Warning, FollowUpTitle,
                                   ChangeFailedText.arg(error.text()));
        return;
    }
    if (change == FollowUp::Change::NoSuchRating)
        Dialogs::current().message(MessageIcon::Information, FollowUpTitle, RatingGoneText);
    reload();
    // Any result other than Done stops here, so the costly refresh of the figures is kept for a
    // mark that was really changed.
    if (change != FollowUp::Change::Done)
        return;
    // The window then reloads every figure, this tab's ratings worth a look with them: looking
    // for them here too would cost a second pass over the period's ratings.
    if (ratingsChanged_)
        ratingsChanged_();
    else
        loadFlagsShown();
}

void FollowUpPanel::setAsideClick() {
    // currentText is what stands in the box, whether picked from the suggestions or typed. Blank
    // text is refused here, before changeMark is called.
    const QString reason = reasonBox_->currentText().trimmed();
    if (reason.isEmpty()) {
        Dialogs::current().message(MessageIcon::Information, FollowUpTitle, ReasonNeededText);
        reasonBox_->setFocus();
        return;
    }
    changeMark(true, reason);
}

void FollowUpPanel::restoreClick() {
    // Restoring asks for no reason, so an empty one is passed.
    changeMark(false, QString());
}
