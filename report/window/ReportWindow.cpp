/*
 * Loads the rating figures that fit the date and job filters and feeds them to the panels, the
 * status line and the CSV, print and PDF output. A filter change starts a timer that ends in
 * reload(), which hands a ReportFilter to loadFigures(). A successful load stores figures_ and
 * shownFilter_, empties loadedTabs_ and fills the staff and job tables; the remaining tabs load
 * when they are next shown. Later queries use shownFilter_, not the controls, so they match the
 * figures on screen. Widgets are built before handlers are connected, and startUp() does the first
 * load.
 */
#include "ReportWindow.h"

#include "CsvExport.h"
#include "Database.h"
#include "Dialogs.h"
#include "Errors.h"
#include "EventGuard.h"
#include "FollowUpPanel.h"
#include "IniFile.h"
#include "ReportPanels.h"
#include "Skins.h"
#include "WaitCursor.h"
#include "WindowStart.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

// Outside any namespace, as Qt asks of a static library's resources.
static void initReportResources() {
    Q_INIT_RESOURCE(report);
}

namespace {

// The entries of the date range list, in order.
enum Range { AllDates, Today, Last7Days, Last30Days, ThisMonth, LastMonth, ThisYear, Custom };

// Same order as Range: the list's index is compared with the enum values directly, so an entry
// added or moved here must be added or moved there too.
const QStringList RangeNames{QStringLiteral("全部日期"),  QStringLiteral("今天"),
                             QStringLiteral("最近 7 天"), QStringLiteral("最近 30 天"),
                             QStringLiteral("本月"),      QStringLiteral("上月"),
                             QStringLiteral("今年"),      QStringLiteral("自定义")};

// The first and last day of a range that ends today.
std::pair<QDate, QDate> rangeDays(int range, const QDate& today) {
    // Both month ranges are counted from the first of the month, which keeps addMonths() clear of
    // short months: in March, LastMonth runs from the 1st of February to the day before the 1st of
    // March, be that the 28th or the 29th.
    const QDate monthStart(today.year(), today.month(), 1);
    switch (range) {
    case Today:
        return {today, today};
    case Last7Days:
        // Both ends count, hence 6 and not 7: on the 15th the range is the 9th to the 15th, seven
        // days. Last30Days goes back 29 days for the same reason.
        return {today.addDays(-6), today};
    case Last30Days:
        return {today.addDays(-29), today};
    case ThisMonth:
        return {monthStart, today};
    case LastMonth:
        return {monthStart.addMonths(-1), monthStart.addDays(-1)};
    case ThisYear:
        return {QDate(today.year(), 1, 1), today};
    default:
        // AllDates and Custom have no days of their own. The pair of invalid dates tells
        // rangeChanged() to leave the date edits as they are.
        return {};
    }
}

// What the status line adds while the figures are grouped from the ratings themselves.
const QString SummaryBuildingNote = QStringLiteral("评分汇总正在后台建立（已完成 %1%），");
const QString SummaryRebuildingNote =
    QStringLiteral("评分汇总需要重建，正在后台重建（已完成 %1%），");
const QString SummaryFailedNote = QStringLiteral("评分汇总无法建立（%1），");
const QString SameFiguresNote =
    QStringLiteral("统计结果直接从评分记录计算，数字相同，只是慢一些。");

// Waits between a change of a filter and the reload, so that stepping through dates does not
// run a statement on every step.
constexpr int ReloadDelayMs = 300;

const QString FollowUpTabName = QStringLiteral("差评跟进");
const QString AllJobsText = QStringLiteral("全部职务");

} // namespace

ReportWindow::ReportWindow(const SettingsLocation& settings, QWidget* parent) : QWidget(parent) {
    // Comes before buildWindow(), which takes the window icon from these resources.
    initReportResources();
    // The boxes of the start-up sit over the window.
    Dialogs::setOwner(this);
    runGuarded([&] {
        try {
            readSettings(settings);
        } catch (const SettingsReadError&) {
            // Settings that were not read name no database: nothing is loaded from one.
            settingsUnreadable_ = true;
            // Rethrown so that runGuarded still gets the error; the flag is for loadFigures() and
            // today(), which then leave the database alone.
            throw;
        }
    });
    // Taken after the settings are read, since it is made from them. The loads and the summary
    // build below use this copy.
    dbConnStr_ = settings_.dbConnStr();
    buildWindow();
    // Connected after the window is built: the pointers are set by then, and adding the first tab,
    // which changes the current tab, does not call loadShownTab().
    connectHandlers();
    reloadTimer_.setSingleShot(true);
    reloadTimer_.setInterval(ReloadDelayMs);
}

ReportWindow::~ReportWindow() = default;

// --- Start ------------------------------------------------------------------------------------

void ReportWindow::readSettings(const SettingsLocation& settings) {
    // Step by step as the other programs do: a password that cannot be decoded is reported and
    // leaves the skin at the system look.
    readReportSettings(IniFile(settings.path), settings_);
    applyStoredSkin(settings_.stored.skinIndex);
}

// Kept apart from the constructor, which loads nothing. showToday() has to follow the load,
// because today() asks the server only once figures are shown. The box about an empty database
// needs a successful load too; a failed one has already been reported in the status line.
void ReportWindow::startUp() {
    runGuarded([this] {
        const bool loaded = loadFigures(filterFromControls());
        if (loaded)
            showToday();
        if (loaded && figures_.totalRatings == 0) {
            Dialogs::current().message(
                MessageIcon::Information, QStringLiteral("没有评分记录"),
                QStringLiteral("评分数据库中还没有任何评分记录。\n\n"
                               "顾客在评分终端评分之后，这里就会显示统计结果。"));
        }
    });
}

// A database without a complete summary of the ratings gets it in the background; the status line
// says how far it has come, and the figures are grouped from the ratings until it is done. Started
// by the first load the summary could not serve, and again should the summary be damaged after a
// build completed; one that failed said why and is not tried again until the next start.
void ReportWindow::startSummaryBuild() {
    // A build that exists but has not completed is either still running or has failed, and both
    // are left as they are. Only a completed one gets past this line and is replaced.
    if (summaryBuild_ && !summaryBuilt_)
        return;
    summaryBuilt_ = false;
    summaryBuild_ = std::make_unique<SummaryBuild>(dbConnStr_);
    connect(
        summaryBuild_.get(), &SummaryBuild::progressed, this, [this](double done, bool rebuilding) {
            // Cut down, not rounded, so 0.999 shows as 99 and 100 appears only when the work is
            // done. In the note's "%1%", arg() fills in the number and leaves the second percent
            // sign standing.
            const int percent = int(done * 100);
            summaryNote_ = (rebuilding ? SummaryRebuildingNote : SummaryBuildingNote).arg(percent) +
                           SameFiguresNote;
            showSummaryNote();
        });
    connect(summaryBuild_.get(), &SummaryBuild::completed, this, [this] {
        summaryBuilt_ = true;
        // The note goes before showSummaryNote() runs, so the status line loses it at once.
        // Figures that were grouped from the ratings are then loaded again, this time with the
        // summary in place.
        summaryNote_.clear();
        if (figuresShown_ && !figures_.fromSummary)
            scheduleReload();
        showSummaryNote();
    });
    // summaryBuilt_ stays false here, and that is what makes startSummaryBuild() return early on
    // later loads.
    connect(summaryBuild_.get(), &SummaryBuild::failed, this, [this](const QString& reason) {
        summaryNote_ = SummaryFailedNote.arg(reason) + SameFiguresNote;
        showSummaryNote();
    });
    // Started after the three connections, so no signal of the build can be missed.
    summaryBuild_->start();
}

void ReportWindow::showSummaryNote() {
    // Without figures the status line holds the reason given to clearFigures(), which progress of
    // the build must not overwrite. The note stays in summaryNote_ and appears with the next
    // figures.
    if (figuresShown_)
        showSummary();
}

// The date edits start at the server's today, the day the ratings stored now belong to. Dates
// of a range chosen before the first load stay: they are the days that load showed.
void ReportWindow::showToday() {
    if (rangeFilter_->currentIndex() != AllDates)
        return;
    const QDate day = today();
    // Without the blockers setDate() would reach dateEdited(), which would switch the range to
    // Custom and schedule a reload.
    const QSignalBlocker blockFrom(fromDate_);
    const QSignalBlocker blockTo(toDate_);
    fromDate_->setDate(day);
    toDate_->setDate(day);
}

// Today by the database server's clock; this computer's when the server cannot be asked, or did
// not answer the last load (which said why), so that no change of the filters waits for it.
QDate ReportWindow::today() {
    if (!settingsUnreadable_ && figuresShown_) {
        try {
            return loadServerToday(qrySql_, dbConnStr_);
        } catch (const DatabaseError&) {
        }
    }
    return QDate::currentDate();
}

// --- The window -------------------------------------------------------------------------------

void ReportWindow::buildWindow() {
    setWindowTitle(QStringLiteral("员工评分统计"));
    setWindowIcon(QIcon(QStringLiteral(":/report/Report.png")));
    // As designed where the screen has room, never larger than the screen.
    QSize size(1200, 800);
    // With 1280 x 720 available, 95 percent is 1216 x 684, so the window opens at 1200 x 684: each
    // side is limited on its own.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(size);

    // Created without a parent; the tabs, the splitter and the layout take them over below, and
    // with them their deletion.
    staffPanel_ = new StaffPanel;
    jobsPanel_ = new JobsPanel;
    averagesPanel_ = new AveragesPanel;
    trendPanel_ = new TrendPanel;
    countersPanel_ = new CountersPanel;
    followUpPanel_ = new FollowUpPanel(qrySql_);
    followUpPanel_->setObjectName(QStringLiteral("followUpPanel"));
    // A change made in the follow-up panel goes through the same timer as a filter change. The
    // reload empties loadedTabs_, so the panel itself is loaded afresh as well.
    followUpPanel_->setRatingsChanged([this] { scheduleReload(); });

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("tabs"));
    // The order of these calls fixes the tab indexes, which loadShownTab() and exportClick()
    // compare with AveragesTab, TrendTab and the other constants. Moving a tab means changing
    // those constants too.
    tabs_->addTab(staffPanel_, QStringLiteral("员工评分"));
    tabs_->addTab(jobsPanel_, QStringLiteral("职务汇总"));
    tabs_->addTab(averagesPanel_, QStringLiteral("平均分图表"));
    tabs_->addTab(trendPanel_, QStringLiteral("评分趋势"));
    tabs_->addTab(countersPanel_, QStringLiteral("评分终端"));
    tabs_->addTab(followUpPanel_, FollowUpTabName);

    memberPanel_ = new MemberPanel;
    auto* main = new QSplitter(Qt::Vertical);
    main->addWidget(tabs_);
    main->addWidget(memberPanel_);
    // Neither the tabs nor the member panel can be dragged down to nothing. The sizes that follow
    // act as a ratio once the splitter has its real height.
    main->setChildrenCollapsible(false);
    main->setSizes({420, 330});

    summaryLabel_ = plainLabel(QString());
    summaryLabel_->setObjectName(QStringLiteral("summaryLabel"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(buildFilterBar());
    layout->addWidget(summaryLabel_);
    // The stretch of 1 gives spare height to the splitter; the filter bar and the status line keep
    // theirs.
    layout->addWidget(main, 1);

    // Puts the charts in their empty state until the first load. trendSubjectText() reads both the
    // trend and the staff panel, so this has to come after both are created.
    memberPanel_->showDistribution(nullptr);
    averagesPanel_->showAverages(figures_);
    trendPanel_->showTrend({}, trendSubjectText());
}

QWidget* ReportWindow::buildFilterBar() {
    rangeFilter_ = new QComboBox;
    rangeFilter_->setObjectName(QStringLiteral("rangeFilter"));
    rangeFilter_->addItems(RangeNames);

    // This computer's date is enough to start with: the range begins at AllDates, which ignores
    // the edits, and showToday() sets the server's date after the first load. The local name hides
    // today() on purpose of this function alone.
    const QDate today = QDate::currentDate();
    auto makeDateEdit = [&](const QString& objectName) {
        auto* edit = new QDateEdit(today);
        edit->setObjectName(objectName);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Matches the first entry of the range list, AllDates. rangeChanged() enables both edits
        // when another range is chosen.
        edit->setEnabled(false);
        return edit;
    };
    fromDate_ = makeDateEdit(QStringLiteral("fromDate"));
    toDate_ = makeDateEdit(QStringLiteral("toDate"));

    jobFilter_ = new QComboBox;
    jobFilter_->setObjectName(QStringLiteral("jobFilter"));
    jobFilter_->setMinimumContentsLength(10);
    // The width follows the minimum of 10 characters and not the longest entry, so a long job name
    // filled in later does not widen the bar.
    jobFilter_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The empty data stands for no limit: filterFromControls() copies it into jobNum, and an empty
    // jobNum is taken as every job.
    jobFilter_->addItem(AllJobsText, QString());

    refreshButton_ = new QPushButton(QStringLiteral("刷新"));
    refreshButton_->setObjectName(QStringLiteral("refreshButton"));
    exportButton_ = new QPushButton(QStringLiteral("导出 CSV…"));
    exportButton_->setObjectName(QStringLiteral("exportButton"));
    exportButton_->setToolTip(QStringLiteral("把当前标签页的表导出为 CSV 文件"));
    printPreviewButton_ = new QPushButton(QStringLiteral("打印预览…"));
    printPreviewButton_->setObjectName(QStringLiteral("printPreviewButton"));
    printPreviewButton_->setShortcut(QKeySequence::Print);
    printPreviewButton_->setToolTip(QStringLiteral("预览并打印统计报告（Ctrl+P）"));
    pdfButton_ = new QPushButton(QStringLiteral("导出 PDF…"));
    pdfButton_->setObjectName(QStringLiteral("pdfButton"));
    commentsCheck_ = new QCheckBox(QStringLiteral("附留言"));
    commentsCheck_->setObjectName(QStringLiteral("commentsCheck"));
    commentsCheck_->setToolTip(
        QStringLiteral("打印和 PDF 附上所选期间最近的 %1 条留言").arg(CommentLimit));
    helpButton_ = new QPushButton(QStringLiteral("排名说明"));
    helpButton_->setObjectName(QStringLiteral("helpButton"));
    helpButton_->setToolTip(fairScoreExplanation());

    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plainLabel(QStringLiteral("时间范围")));
    layout->addWidget(rangeFilter_);
    layout->addWidget(fromDate_);
    layout->addWidget(plainLabel(QStringLiteral("至")));
    layout->addWidget(toDate_);
    layout->addSpacing(16);
    layout->addWidget(plainLabel(QStringLiteral("职务")));
    layout->addWidget(jobFilter_);
    layout->addStretch(1);
    layout->addWidget(refreshButton_);
    layout->addWidget(exportButton_);
    layout->addWidget(printPreviewButton_);
    layout->addWidget(pdfButton_);
    layout->addWidget(commentsCheck_);
    layout->addWidget(helpButton_);
    return bar;
}

void ReportWindow::connectHandlers() {
    // The timer and the refresh button share reload(). It stops the timer first, so a click while
    // a filter change is waiting leads to one load, not two.
    connect(&reloadTimer_, &QTimer::timeout, this, guarded(this, &ReportWindow::reload));
    connect(refreshButton_, &QPushButton::clicked, this, guarded(this, &ReportWindow::reload));
    connect(exportButton_, &QPushButton::clicked, this, guarded(this, &ReportWindow::exportClick));
    connect(printPreviewButton_, &QPushButton::clicked, this,
            guarded(this, &ReportWindow::printPreviewClick));
    connect(pdfButton_, &QPushButton::clicked, this, guarded(this, &ReportWindow::pdfClick));
    connect(tabs_, &QTabWidget::currentChanged, this, guarded(this, &ReportWindow::loadShownTab));
    // The tabs from the keyboard wherever the focus is: a table takes Ctrl+Tab for itself.
    const auto stepTabs = [this](int step) {
        // Adding count() keeps the sum from going negative before the remainder is taken. With six
        // tabs, one step back from tab 0 is (0 - 1 + 6) % 6 = 5, and one step on from tab 5 is 12
        // % 6 = 0.
        return [this, step] {
            tabs_->setCurrentIndex((tabs_->currentIndex() + step + tabs_->count()) %
                                   tabs_->count());
        };
    };
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, stepTabs(1));
    // Qt reports Tab with Shift held as Key_Backtab, so the way back needs that key and not
    // Key_Tab.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, stepTabs(-1));
    trendPanel_->setChoiceChanged(guarded(this, &ReportWindow::loadTrend));
    connect(helpButton_, &QPushButton::clicked, this, guarded(this, &ReportWindow::helpClick));
    // activated comes from the user's choice and not from setCurrentIndex(). dateEdited() can
    // therefore switch the list to Custom without rangeChanged() running. The job list below
    // relies on the same signal.
    connect(rangeFilter_, &QComboBox::activated, this, guarded(this, &ReportWindow::rangeChanged));
    // dateChanged, unlike activated, is also sent when code sets the date. That is why
    // rangeChanged() and showToday() block the edits' signals while they set them.
    connect(fromDate_, &QDateEdit::dateChanged, this, guarded(this, &ReportWindow::dateEdited));
    connect(toDate_, &QDateEdit::dateChanged, this, guarded(this, &ReportWindow::dateEdited));
    connect(jobFilter_, &QComboBox::activated, this, guarded(this, &ReportWindow::scheduleReload));
    staffPanel_->setMemberChanged(guarded(this, &ReportWindow::selectedMemberChanged));
}

// --- Filters ----------------------------------------------------------------------------------

ReportFilter ReportWindow::filterFromControls() const {
    // With AllDates the two dates stay invalid, which the rest of the window reads as no limit of
    // the period, whatever the disabled edits contain.
    ReportFilter filter;
    if (rangeFilter_->currentIndex() != AllDates) {
        filter.from = fromDate_->date();
        filter.to = toDate_->date();
    }
    filter.jobNum = jobFilter_->currentData().toString();
    return filter;
}

void ReportWindow::rangeChanged() {
    const int range = rangeFilter_->currentIndex();
    fromDate_->setEnabled(range != AllDates);
    toDate_->setEnabled(range != AllDates);
    // AllDates and Custom need no current day, so today() and its possible trip to the server are
    // skipped. They get invalid dates back and the edits keep their values: going from Last7Days
    // to Custom starts with those same seven days.
    const auto [from, to] =
        rangeDays(range, range == AllDates || range == Custom ? QDate() : today());
    if (from.isValid()) {
        // Both edits are set silently; otherwise the first setDate() would turn the range just
        // chosen into Custom.
        const QSignalBlocker blockFrom(fromDate_);
        const QSignalBlocker blockTo(toDate_);
        fromDate_->setDate(from);
        toDate_->setDate(to);
    }
    scheduleReload();
}

void ReportWindow::dateEdited() {
    // A date changed by hand no longer fits the named range. The index is set by code, so
    // rangeChanged() does not run and the date just entered stays.
    rangeFilter_->setCurrentIndex(Custom);
    scheduleReload();
}

void ReportWindow::scheduleReload() {
    // start() on a running timer begins the wait again. Changes at 0, 100 and 200 ms give a single
    // reload at 500 ms, 300 ms after the last one.
    reloadTimer_.start();
}

// --- Loading ----------------------------------------------------------------------------------

void ReportWindow::reload() {
    reloadTimer_.stop();
    const ReportFilter filter = filterFromControls();
    // The check on from leaves out AllDates, where both dates are invalid. Equal dates pass and
    // mean a single day. A reversed period clears the window instead of leaving figures that no
    // longer match the controls.
    if (filter.from.isValid() && filter.from > filter.to) {
        clearFigures(QStringLiteral("起始日期晚于截止日期，请重新选择时间范围。"));
        return;
    }
    loadFigures(filter);
}

bool ReportWindow::loadFigures(const ReportFilter& filter) {
    if (settingsUnreadable_) {
        clearFigures(QStringLiteral("设置文件无法读取，没有读取评分数据。"));
        return false;
    }
    // Read before anything is refilled or cleared, while the staff table still has its selection.
    // showFigures() uses it to find the same member in the new list.
    const QString keepSelected = selectedWkNum();
    try {
        WaitCursor waiting;
        figures_ = loadReportFigures(qrySql_, dbConnStr_, filter);
    } catch (const DatabaseError& error) {
        // The old figures go before the box opens, so nobody reads them behind an error.
        // figuresShown_ is false from here on, and today() then uses the local clock instead of
        // waiting for the server.
        clearFigures(QStringLiteral("没有读到评分数据。"));
        reportLoadFailure(error);
        return false;
    }
    // Set only when the load succeeded, so shownFilter_ describes the figures in figures_. The
    // controls may already differ while the timer runs.
    shownFilter_ = filter;
    figuresShown_ = true;
    // What the tabs show belongs to the earlier figures. Emptying the set makes each of them load
    // again when shown; the current one does so through loadShownTab() below.
    loadedTabs_.clear();
    // Once the server has answered: the build never waits for a server that cannot be reached.
    if (!figures_.fromSummary)
        startSummaryBuild();
    showFigures(keepSelected);
    loadShownTab();
    return true;
}

// Tells apart a server that cannot be reached, a server without the database and a database
// that cannot be read, by probing the server for the database.
void ReportWindow::reportLoadFailure(const DatabaseError& error) {
    // The probe decides which box appears. Where the server cannot be reached the box quotes the
    // probe's own text; where the database is there but unreadable it quotes the error of the load
    // that failed.
    LoadFailureReason reason;
    {
        // The probe may wait for an unreachable server; the boxes that follow are not waited on.
        WaitCursor waiting;
        reason = diagnoseLoadFailure(qrySql_, settings_);
    }
    const QString& server = settings_.stored.serverIP;
    switch (reason.failure) {
    case LoadFailure::ServerUnreachable:
        Dialogs::current().message(
            MessageIcon::Error, QStringLiteral("无法连接数据库"),
            QStringLiteral("无法连接数据库服务器“%1”：\n%2\n\n"
                           "请在管理程序中检查服务器地址、登录名和密码，保存配置后把 Setup.ini "
                           "复制到本程序所在的文件夹。")
                .arg(server, reason.serverText));
        return;
    case LoadFailure::NoDatabase:
        Dialogs::current().message(MessageIcon::Warning, QStringLiteral("没有评分数据库"),
                                   QStringLiteral("服务器“%1”上还没有评分数据库。\n\n"
                                                  "请先在管理程序中建立数据库并初始化。")
                                       .arg(server));
        return;
    case LoadFailure::DatabaseUnreadable:
        Dialogs::current().message(MessageIcon::Error, QStringLiteral("无法读取评分数据"),
                                   QStringLiteral("评分数据库存在，但无法读取评分数据：\n%1\n\n"
                                                  "请在管理程序中用“统计员工评分”检查数据库。")
                                       .arg(error.text()));
        return;
    }
}

void ReportWindow::showFigures(const QString& keepSelected) {
    figuresShown_ = true;
    staffPanel_->showStaff(figures_);
    jobsPanel_->showJobs(figures_.jobs);
    fillJobFilter();
    showSummary();
    // A new selection calls selectedMemberChanged() through the handler set in connectHandlers().
    // An empty table reports no change, so it is called here directly, or the member panel would
    // keep the person shown before.
    if (!staffPanel_->selectAgain(keepSelected))
        selectedMemberChanged();
}

void ReportWindow::fillJobFilter() {
    // The choice is taken from the filter of the figures, not from the list, which is about to be
    // emptied. Signals are blocked while the entries are replaced.
    const QString chosen = shownFilter_.jobNum;
    const QSignalBlocker block(jobFilter_);
    jobFilter_->clear();
    jobFilter_->addItem(AllJobsText, QString());
    for (const JobTitle& title : std::as_const(figures_.jobTitles))
        jobFilter_->addItem(QStringLiteral("%1（%2）").arg(title.jobName, title.jobNum),
                            title.jobNum);
    if (chosen.isEmpty())
        return;
    // Looked up by job number, which is the entry's data; the visible text also holds the name,
    // and that can change between loads.
    int index = jobFilter_->findData(chosen);
    if (index < 0) {
        // The job was deleted meanwhile; the figures shown are still its ratings.
        jobFilter_->addItem(QStringLiteral("%1（%2）").arg(DeletedJobName, chosen), chosen);
        index = jobFilter_->count() - 1;
    }
    jobFilter_->setCurrentIndex(index);
}

// Writes the status line from figures_ and shownFilter_ alone, so it can be called again whenever
// the build's note changes. Period and job are joined into one bracket, and with neither set the
// bracket is left out.
void ReportWindow::showSummary() {
    QStringList scope;
    if (shownFilter_.from.isValid())
        scope << QStringLiteral("%1 至 %2")
                     .arg(shownFilter_.from.toString(QStringLiteral("yyyy-MM-dd")),
                          shownFilter_.to.toString(QStringLiteral("yyyy-MM-dd")));
    if (!shownFilter_.jobNum.isEmpty())
        scope << jobNameOf(shownFilter_.jobNum);
    const QString scopeText = scope.isEmpty()
                                  ? QString()
                                  : QStringLiteral("（%1）").arg(scope.join(QStringLiteral("，")));
    // While the figures are grouped from the ratings themselves, the status line says why.
    const QString note = figures_.fromSummary || summaryNote_.isEmpty()
                             ? QString()
                             : QStringLiteral("　") + summaryNote_;
    if (figures_.totalRatings == 0) {
        // The note is appended after arg() has run. It can hold percent signs or an error text,
        // which arg() would otherwise search for place markers.
        summaryLabel_->setText(QStringLiteral("所选条件下没有评分记录%1。").arg(scopeText) + note);
        return;
    }
    // The two numbers fill %1 and %2 in turn. The average and the scope go in with one call, so a
    // job name that happens to contain "%4" is not taken for a marker.
    summaryLabel_->setText(QStringLiteral("共 %1 名员工，%2 条评分，总平均分 %3%4")
                               .arg(figures_.staff.size())
                               .arg(figures_.totalRatings)
                               .arg(formatAverage(figures_.overallMean), scopeText) +
                           note);
}

void ReportWindow::clearFigures(const QString& status) {
    // Goes first: loadShownTab() and loadTrend() return at once while it is false, so nothing is
    // queried as the panels are emptied. The filter controls keep their values, and the next
    // successful load refills everything.
    figuresShown_ = false;
    figures_ = ReportFigures();
    staffPanel_->clear();
    jobsPanel_->showJobs({});
    memberPanel_->showMember(nullptr);
    // Draws an empty chart, as figures_ was reset above. It also marks the tab as loaded, which
    // does no harm: the next successful load empties the set.
    showAveragesChart();
    memberPanel_->showDistribution(nullptr);
    trendPanel_->showTrend({}, trendSubjectText());
    countersPanel_->clear();
    followUpPanel_->clear();
    summaryLabel_->setText(status);
}

// --- The trend and the counters ---------------------------------------------------------------

void ReportWindow::loadShownTab() {
    const int tab = tabs_->currentIndex();
    // Switching back and forth between tabs costs no further queries. A tab leaves the set when
    // new figures arrive or, for the trend, when another member is selected.
    if (!figuresShown_ || loadedTabs_.contains(tab))
        return;
    switch (tab) {
    case AveragesTab:
        showAveragesChart();
        break;
    case TrendTab:
        loadTrend();
        break;
    case CountersTab:
        loadCounters();
        break;
    case FollowUpTab:
        loadFollowUp();
        break;
    // The staff and job tables need nothing here, because showFigures() fills them with each load.
    default:
        break;
    }
}

void ReportWindow::showAveragesChart() {
    averagesPanel_->showAverages(figures_);
    loadedTabs_.insert(AveragesTab);
}

QString ReportWindow::trendSubjectText() const {
    // trendSubject() is given either the member or the job, with the other pair empty. With no
    // member selected a general wording is used, so the title still fits the choice made in the
    // panel.
    if (trendPanel_->ofSelectedMember()) {
        const StaffFigures* member = staffPanel_->selectedMember();
        return member ? trendSubject({}, {}, member->name, member->wkNum)
                      : QStringLiteral("所选员工");
    }
    return trendSubject(jobNameOf(shownFilter_.jobNum), shownFilter_.jobNum, {}, {});
}

// Runs when the tab is shown, when a choice in the panel changes and before printing. The last two
// do not go through loadShownTab(), hence its own check for figures.
void ReportWindow::loadTrend() {
    if (!figuresShown_)
        return;
    const bool ofMember = trendPanel_->ofSelectedMember();
    const QString wkNum = ofMember ? selectedWkNum() : QString();
    const TrendStep step = trendPanel_->step();
    TrendFigures trend;
    try {
        WaitCursor waiting;
        // An empty wkNum asks ::loadTrend for everyone's trend. With the selected member chosen
        // but nobody selected, that would put everyone's figures under the wrong title, so an
        // empty trend is used instead.
        trend = ofMember && wkNum.isEmpty()
                    ? TrendFigures{step, {}}
                    : ::loadTrend(qrySql_, dbConnStr_, shownFilter_, step, wkNum);
    } catch (const DatabaseError& error) {
        trend = TrendFigures();
        reportLoadFailure(error);
    }
    // Marked even after a failure, so that returning to the tab does not repeat the failing query
    // and its box. A reload tries again.
    loadedTabs_.insert(TrendTab);
    trendPanel_->showTrend(std::move(trend), trendSubjectText());
}

void ReportWindow::loadCounters() {
    CounterReport counters;
    try {
        WaitCursor waiting;
        // The leading :: is needed: inside the class the plain name means this member function,
        // not the one that reads the database.
        counters = ::loadCounters(qrySql_, dbConnStr_, shownFilter_, settings_.silentWorkingDays);
    } catch (const DatabaseError& error) {
        counters = CounterReport();
        reportLoadFailure(error);
    }
    loadedTabs_.insert(CountersTab);
    countersPanel_->showCounters(counters);
}

// The cases within the period and job shown; the panel says itself what it cannot read.
void ReportWindow::loadFollowUp() {
    // Marked before the load, so an error that leaves load() early does not make each visit to the
    // tab start it again.
    loadedTabs_.insert(FollowUpTab);
    followUpPanel_->load(dbConnStr_, shownFilter_, figures_.staff, figures_.jobTitles, today());
}

// --- The selected member ----------------------------------------------------------------------

QString ReportWindow::selectedWkNum() const {
    const StaffFigures* member = staffPanel_->selectedMember();
    return member ? member->wkNum : QString();
}

QString ReportWindow::jobNameOf(const QString& jobNum) const {
    return ::jobNameOf(figures_.jobTitles, jobNum);
}

void ReportWindow::selectedMemberChanged() {
    const StaffFigures* member = staffPanel_->selectedMember();
    memberPanel_->showDistribution(member);
    // The trend depends on the selection only in this mode. Dropping the tab from the set loads it
    // now if it is in front, and otherwise when it is next shown.
    if (trendPanel_->ofSelectedMember()) {
        loadedTabs_.remove(TrendTab);
        loadShownTab();
    }
    // Empties the comment list and sets the new title before the query runs. Should loadComments()
    // fail, the list stays empty instead of showing another member's comments under this name.
    memberPanel_->showMember(member);
    // A member without ratings needs no query; the list is already empty.
    if (member && member->rated())
        memberPanel_->showComments(*member,
                                   loadComments(qrySql_, dbConnStr_, member->wkNum, shownFilter_),
                                   figures_.jobTitles);
}

// --- Export and help -------------------------------------------------------------------------

void ReportWindow::exportClick() {
    // The tables are taken from the panels and not from figures_, so the file has the rows in the
    // order on screen.
    switch (tabs_->currentIndex()) {
    case JobsTab:
        exportTable(tabs_->tabText(JobsTab), jobTable(jobsPanel_->shownJobs()));
        return;
    case TrendTab:
        exportTable(tabs_->tabText(TrendTab), trendTable(trendPanel_->trend()));
        return;
    case CountersTab:
        exportTable(tabs_->tabText(CountersTab), counterTable(countersPanel_->shownCounters()));
        return;
    case FollowUpTab:
        exportTable(tabs_->tabText(FollowUpTab), followUpPanel_->shownTable());
        return;
    default:
        // The staff table, and the charts drawn from it.
        exportStaff();
        return;
    }
}

void ReportWindow::exportTable(const QString& name, const TextTable& table) {
    // Checked before a file name is asked for, so nobody picks a file for an empty table.
    if (table.rows.isEmpty()) {
        Dialogs::current().message(MessageIcon::Information, QStringLiteral("导出 CSV"),
                                   QStringLiteral("“%1”中没有可导出的内容。").arg(name));
        return;
    }
    const QString path = Dialogs::current().chooseSaveFile(
        QStringLiteral("导出%1").arg(name), QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"));
    // An empty path means the file dialog was cancelled: nothing is written and no message
    // follows.
    if (path.isEmpty())
        return;
    try {
        saveReportFile(path, tableCsv(table));
    } catch (const AppError& error) {
        Dialogs::current().message(MessageIcon::Warning, QStringLiteral("导出失败"), error.text());
        return;
    }
    Dialogs::current().message(
        MessageIcon::Information, QStringLiteral("导出 CSV"),
        QStringLiteral("已将“%1”导出到：\n%2").arg(name, QDir::toNativeSeparators(path)));
}

void ReportWindow::exportStaff() {
    if (staffPanel_->isEmpty()) {
        Dialogs::current().message(MessageIcon::Information, QStringLiteral("导出 CSV"),
                                   QStringLiteral("表中没有可导出的员工。"));
        return;
    }
    const QString path = Dialogs::current().chooseSaveFile(
        QStringLiteral("导出员工评分表"), QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return;

    // The same list supplies the rows of the file and the number in the closing message, so the
    // two agree.
    const QList<StaffFigures> shown = staffPanel_->shownStaff();
    try {
        saveReportFile(path, tableCsv(staffTable(shown, staffPanel_->shownColumns())));
    } catch (const AppError& error) {
        Dialogs::current().message(MessageIcon::Warning, QStringLiteral("导出失败"), error.text());
        return;
    }
    Dialogs::current().message(MessageIcon::Information, QStringLiteral("导出 CSV"),
                               QStringLiteral("已将 %1 名员工的统计导出到：\n%2")
                                   .arg(shown.size())
                                   .arg(QDir::toNativeSeparators(path)));
}

// --- Print and PDF ----------------------------------------------------------------------------

bool ReportWindow::hasFiguresToPrint() {
    // Tells the user itself why there is nothing to print, so the callers just return. The first
    // condition covers a failed load, the second a load that found no staff.
    if (figuresShown_ && !staffPanel_->isEmpty())
        return true;
    Dialogs::current().message(MessageIcon::Information, QStringLiteral("打印"),
                               QStringLiteral("没有可打印的统计：表中没有员工。"));
    return false;
}

ReportPrint ReportWindow::reportToPrint() {
    // The report contains the trend even if its tab was not opened since the last load.
    // loadTrend() marks the tab, so further calls reuse the result.
    if (!loadedTabs_.contains(TrendTab))
        loadTrend();
    const QString job = shownFilter_.jobNum.isEmpty()
                            ? QString()
                            : jobDescription(jobNameOf(shownFilter_.jobNum), shownFilter_.jobNum);
    ReportPrint report =
        reportPrint(figures_, shownFilter_, job, trendPanel_->trend(), trendPanel_->subject());
    // These replace the lists reportPrint() was given through figures_, so that paper and PDF
    // follow the sorting and the columns on screen.
    report.staff = staffPanel_->shownStaff();
    report.staffColumns = staffPanel_->shownColumns();
    report.jobs = jobsPanel_->shownJobs();
    if (commentsCheck_->isChecked()) {
        WaitCursor waiting;
        report.withComments = true;
        // The empty staff number asks for the comments of everyone within the filter. They are
        // read anew on each call, so a preview that is laid out again queries them again.
        report.comments = loadComments(qrySql_, dbConnStr_, {}, shownFilter_);
    }
    return report;
}

// Called by the preview whenever it needs its pages, for example after a change of paper or
// orientation, and builds the report anew. It needs the printer from the signal, so runGuarded
// stands inside the body here; Qt does not support exceptions leaving a slot.
void ReportWindow::paintPreview(QPrinter* printer) {
    runGuarded([&] {
        WaitCursor waiting;
        if (!printReport(*printer, reportToPrint()))
            Dialogs::current().message(MessageIcon::Warning, QStringLiteral("打印"),
                                       QStringLiteral("打印机没有接受打印任务。"));
    });
}

void ReportWindow::printPreviewClick() {
    if (!hasFiguresToPrint())
        return;
    // Declared before the preview, which keeps a pointer to it, and so destroyed after it. exec()
    // returns when the preview is closed, which keeps both alive while it is open.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(reportPageLayout());
    printer.setDocName(windowTitle());
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("printPreview"));
    preview.setWindowTitle(QStringLiteral("打印预览 - 员工评分统计"));
    preview.resize(size());
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &ReportWindow::paintPreview);
    preview.exec();
}

void ReportWindow::pdfClick() {
    if (!hasFiguresToPrint())
        return;
    const QString path = Dialogs::current().chooseSaveFile(
        QStringLiteral("导出统计报告"), QStringLiteral("PDF 文件 (*.pdf);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QByteArray bytes;
    {
        WaitCursor waiting;
        // The whole document is made in memory before the file is touched, so an error while
        // building the report leaves an existing file as it was. The inner block ends the wait
        // cursor before a message box can open.
        bytes = reportPdf(reportToPrint());
    }
    try {
        saveReportFile(path, bytes);
    } catch (const AppError& error) {
        Dialogs::current().message(MessageIcon::Warning, QStringLiteral("导出失败"), error.text());
        return;
    }
    Dialogs::current().message(
        MessageIcon::Information, QStringLiteral("导出 PDF"),
        QStringLiteral("已将统计报告导出到：\n%1").arg(QDir::toNativeSeparators(path)));
}

void ReportWindow::helpClick() {
    Dialogs::current().message(MessageIcon::Information, QStringLiteral("排名说明"),
                               fairScoreExplanation());
}
