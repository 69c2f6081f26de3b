#include "ReportWindow.h"

#include "CsvExport.h"
#include "Database.h"
#include "Dialogs.h"
#include "Errors.h"
#include "EventGuard.h"
#include "FollowUpPanel.h"
#include "IniFile.h"
#include "ReportCharts.h"
#include "ReportModels.h"
#include "Skins.h"
#include "TextSizeDelegate.h"
#include "WaitCursor.h"
#include "WindowStart.h"

#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

// Outside any namespace, as Qt asks of a static library's resources.
static void initReportResources() {
    Q_INIT_RESOURCE(report);
}

namespace {

// The entries of the date range list, in order.
enum Range { AllDates, Today, Last7Days, Last30Days, ThisMonth, LastMonth, ThisYear, Custom };

const QStringList RangeNames{QStringLiteral("全部日期"),  QStringLiteral("今天"),
                             QStringLiteral("最近 7 天"), QStringLiteral("最近 30 天"),
                             QStringLiteral("本月"),      QStringLiteral("上月"),
                             QStringLiteral("今年"),      QStringLiteral("自定义")};

// The first and last day of a range that ends today.
std::pair<QDate, QDate> rangeDays(int range, const QDate& today) {
    const QDate monthStart(today.year(), today.month(), 1);
    switch (range) {
    case Today:
        return {today, today};
    case Last7Days:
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
constexpr int CommentPreviewLength = 120;

const QString FollowUpTabName = QStringLiteral("差评跟进");
// A comment whose rating is set aside, above its whole text.
const QString SetAsideCommentNote = QStringLiteral("这条评分已作废（%1），不计入任何统计。\n\n");

const QStringList TrendSubjects{QStringLiteral("全部员工"), QStringLiteral("所选员工")};
enum TrendSubject { Everyone, SelectedMember };
const QStringList TrendSteps{QStringLiteral("按月"), QStringLiteral("按周")};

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
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

QSortFilterProxyModel* makeSortProxy(QAbstractItemModel* model, QObject* parent) {
    auto* proxy = new QSortFilterProxyModel(parent);
    proxy->setSourceModel(model);
    proxy->setSortRole(FiguresModelBase::SortRole);
    proxy->setSortLocaleAware(true);
    return proxy;
}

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

QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One line of a comment for the list; the whole text is shown below the list.
QString commentPreview(const QString& memo) {
    QString line = memo.simplified();
    if (line.size() > CommentPreviewLength)
        line = line.left(CommentPreviewLength) + QStringLiteral("…");
    return line;
}

} // namespace

ReportWindow::ReportWindow(const SettingsLocation& settings, QWidget* parent) : QWidget(parent) {
    initReportResources();
    // The boxes of the start-up sit over the window.
    Dialogs::setOwner(this);
    runGuarded([&] {
        try {
            readSettings(settings);
        } catch (const SettingsReadError&) {
            // Settings that were not read name no database: nothing is loaded from one.
            settingsUnreadable_ = true;
            throw;
        }
    });
    dbConnStr_ = settings_.dbConnStr();
    buildWindow();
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
    if (summaryBuild_ && !summaryBuilt_)
        return;
    summaryBuilt_ = false;
    summaryBuild_ = std::make_unique<SummaryBuild>(dbConnStr_);
    connect(
        summaryBuild_.get(), &SummaryBuild::progressed, this, [this](double done, bool rebuilding) {
            const int percent = int(done * 100);
            summaryNote_ = (rebuilding ? SummaryRebuildingNote : SummaryBuildingNote).arg(percent) +
                           SameFiguresNote;
            showSummaryNote();
        });
    connect(summaryBuild_.get(), &SummaryBuild::completed, this, [this] {
        summaryBuilt_ = true;
        summaryNote_.clear();
        if (figuresShown_ && !figures_.fromSummary)
            scheduleReload();
        showSummaryNote();
    });
    connect(summaryBuild_.get(), &SummaryBuild::failed, this, [this](const QString& reason) {
        summaryNote_ = SummaryFailedNote.arg(reason) + SameFiguresNote;
        showSummaryNote();
    });
    summaryBuild_->start();
}

void ReportWindow::showSummaryNote() {
    if (figuresShown_)
        showSummary();
}

// The date edits start at the server's today, the day the ratings stored now belong to. Dates
// of a range chosen before the first load stay: they are the days that load showed.
void ReportWindow::showToday() {
    if (rangeFilter_->currentIndex() != AllDates)
        return;
    const QDate day = today();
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
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 0.95);
    resize(size);

    staffModel_ = new StaffTableModel(this);
    staffProxy_ = makeSortProxy(staffModel_, this);
    staffTable_ = makeTable(QStringLiteral("staffTable"), staffProxy_);
    staffTable_->sortByColumn(StaffColumn::Rank, Qt::AscendingOrder);
    staffTable_->horizontalHeader()->setSectionResizeMode(StaffColumn::Name, QHeaderView::Stretch);

    jobModel_ = new JobTableModel(this);
    jobProxy_ = makeSortProxy(jobModel_, this);
    jobTable_ = makeTable(QStringLiteral("jobTable"), jobProxy_);
    jobTable_->sortByColumn(JobColumn::Number, Qt::AscendingOrder);
    jobTable_->horizontalHeader()->setSectionResizeMode(JobColumn::Name, QHeaderView::Stretch);

    averageChart_ = makeReportChart(ChartLook::screen());
    distributionChart_ = makeReportChart(ChartLook::screen());

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("tabs"));
    tabs_->addTab(staffTable_, QStringLiteral("员工评分"));
    tabs_->addTab(jobTable_, QStringLiteral("职务汇总"));
    tabs_->addTab(makeChartView(QStringLiteral("averageChart"), averageChart_),
                  QStringLiteral("平均分图表"));
    tabs_->addTab(buildTrendTab(), QStringLiteral("评分趋势"));
    tabs_->addTab(buildCountersTab(), QStringLiteral("评分终端"));
    followUpPanel_ = new FollowUpPanel(qrySql_);
    followUpPanel_->setObjectName(QStringLiteral("followUpPanel"));
    followUpPanel_->setRatingsChanged([this] { scheduleReload(); });
    tabs_->addTab(followUpPanel_, FollowUpTabName);

    auto* details = new QSplitter(Qt::Horizontal);
    details->addWidget(makeChartView(QStringLiteral("distributionChart"), distributionChart_));
    details->addWidget(buildCommentPanel());
    details->setChildrenCollapsible(false);
    details->setSizes({460, 720});

    auto* main = new QSplitter(Qt::Vertical);
    main->addWidget(tabs_);
    main->addWidget(details);
    main->setChildrenCollapsible(false);
    main->setSizes({420, 330});

    summaryLabel_ = plainLabel(QString());
    summaryLabel_->setObjectName(QStringLiteral("summaryLabel"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(buildFilterBar());
    layout->addWidget(summaryLabel_);
    layout->addWidget(main, 1);

    showDistribution(distributionChart_, nullptr, ChartLook::screen());
    showAverages(averageChart_, figures_, ChartLook::screen());
    showTrend(trendChart_, trend_, trendSubjectText(), ChartLook::screen());
}

QWidget* ReportWindow::buildFilterBar() {
    rangeFilter_ = new QComboBox;
    rangeFilter_->setObjectName(QStringLiteral("rangeFilter"));
    rangeFilter_->addItems(RangeNames);

    const QDate today = QDate::currentDate();
    auto makeDateEdit = [&](const QString& objectName) {
        auto* edit = new QDateEdit(today);
        edit->setObjectName(objectName);
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setEnabled(false);
        return edit;
    };
    fromDate_ = makeDateEdit(QStringLiteral("fromDate"));
    toDate_ = makeDateEdit(QStringLiteral("toDate"));

    jobFilter_ = new QComboBox;
    jobFilter_->setObjectName(QStringLiteral("jobFilter"));
    jobFilter_->setMinimumContentsLength(10);
    jobFilter_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    jobFilter_->addItem(QStringLiteral("全部职务"), QString());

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

QWidget* ReportWindow::buildTrendTab() {
    trendSubjectFilter_ = new QComboBox;
    trendSubjectFilter_->setObjectName(QStringLiteral("trendSubject"));
    trendSubjectFilter_->addItems(TrendSubjects);
    trendStepFilter_ = new QComboBox;
    trendStepFilter_->setObjectName(QStringLiteral("trendStep"));
    trendStepFilter_->addItems(TrendSteps);

    auto* choices = new QHBoxLayout;
    choices->setContentsMargins(0, 0, 0, 0);
    choices->addWidget(plainLabel(QStringLiteral("对象")));
    choices->addWidget(trendSubjectFilter_);
    choices->addSpacing(16);
    choices->addWidget(plainLabel(QStringLiteral("周期")));
    choices->addWidget(trendStepFilter_);
    choices->addStretch(1);

    trendChart_ = makeReportChart(ChartLook::screen());
    trendModel_ = new TrendTableModel(this);
    trendTable_ = makeTable(QStringLiteral("trendTable"), trendModel_);
    trendTable_->setSortingEnabled(false);

    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(makeChartView(QStringLiteral("trendChart"), trendChart_));
    split->addWidget(trendTable_);
    split->setChildrenCollapsible(false);
    split->setSizes({760, 420});

    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(choices);
    layout->addWidget(split, 1);
    return tab;
}

QWidget* ReportWindow::buildCountersTab() {
    countersLabel_ = plainLabel(QString());
    countersLabel_->setObjectName(QStringLiteral("countersLabel"));
    countersLabel_->setWordWrap(true);
    counterModel_ = new CounterTableModel(this);
    counterProxy_ = makeSortProxy(counterModel_, this);
    counterTable_ = makeTable(QStringLiteral("counterTable"), counterProxy_);
    // As loaded: the silent counters first.
    counterTable_->sortByColumn(-1, Qt::AscendingOrder);

    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(countersLabel_);
    layout->addWidget(counterTable_, 1);
    return tab;
}

QWidget* ReportWindow::buildCommentPanel() {
    commentList_ = new QTreeWidget;
    commentList_->setObjectName(QStringLiteral("commentList"));
    commentList_->setItemDelegate(new TextSizeDelegate(commentList_));
    commentList_->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("分数"),
                                   QStringLiteral("职务"), QStringLiteral("留言")});
    commentList_->setRootIsDecorated(false);
    commentList_->setUniformRowHeights(true);
    commentList_->setAlternatingRowColors(true);
    commentList_->setWordWrap(false);
    commentList_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    commentList_->header()->setStretchLastSection(true);

    commentText_ = new QPlainTextEdit;
    commentText_->setObjectName(QStringLiteral("commentText"));
    commentText_->setReadOnly(true);
    commentText_->setPlaceholderText(QStringLiteral("选择一条留言，在这里查看全文"));
    commentText_->setMaximumHeight(commentText_->fontMetrics().height() * 5);

    commentGroup_ = new QGroupBox(QStringLiteral("留言"));
    commentGroup_->setObjectName(QStringLiteral("commentGroup"));
    auto* layout = new QVBoxLayout(commentGroup_);
    layout->addWidget(commentList_, 1);
    layout->addWidget(commentText_);
    return commentGroup_;
}

void ReportWindow::connectHandlers() {
    connect(&reloadTimer_, &QTimer::timeout, this, guarded(this, &ReportWindow::reload));
    connect(refreshButton_, &QPushButton::clicked, this, guarded(this, &ReportWindow::reload));
    connect(exportButton_, &QPushButton::clicked, this, guarded(this, &ReportWindow::exportClick));
    connect(printPreviewButton_, &QPushButton::clicked, this,
            guarded(this, &ReportWindow::printPreviewClick));
    connect(pdfButton_, &QPushButton::clicked, this, guarded(this, &ReportWindow::pdfClick));
    connect(tabs_, &QTabWidget::currentChanged, this, guarded(this, &ReportWindow::tabChanged));
    // The tabs from the keyboard wherever the focus is: a table takes Ctrl+Tab for itself.
    const auto stepTabs = [this](int step) {
        return [this, step] {
            tabs_->setCurrentIndex((tabs_->currentIndex() + step + tabs_->count()) %
                                   tabs_->count());
        };
    };
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, stepTabs(1));
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
                                     QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, stepTabs(-1));
    connect(trendSubjectFilter_, &QComboBox::activated, this,
            guarded(this, &ReportWindow::loadTrend));
    connect(trendStepFilter_, &QComboBox::activated, this, guarded(this, &ReportWindow::loadTrend));
    connect(helpButton_, &QPushButton::clicked, this, guarded(this, &ReportWindow::helpClick));
    connect(rangeFilter_, &QComboBox::activated, this, guarded(this, &ReportWindow::rangeChanged));
    connect(fromDate_, &QDateEdit::dateChanged, this, guarded(this, &ReportWindow::dateEdited));
    connect(toDate_, &QDateEdit::dateChanged, this, guarded(this, &ReportWindow::dateEdited));
    connect(jobFilter_, &QComboBox::activated, this, guarded(this, &ReportWindow::scheduleReload));
    connect(staffTable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded(this, &ReportWindow::selectedMemberChanged));
    connect(commentList_, &QTreeWidget::currentItemChanged, this,
            guarded(this, &ReportWindow::selectedCommentChanged));
}

// --- Filters ----------------------------------------------------------------------------------

ReportFilter ReportWindow::filterFromControls() const {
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
    const auto [from, to] =
        rangeDays(range, range == AllDates || range == Custom ? QDate() : today());
    if (from.isValid()) {
        const QSignalBlocker blockFrom(fromDate_);
        const QSignalBlocker blockTo(toDate_);
        fromDate_->setDate(from);
        toDate_->setDate(to);
    }
    scheduleReload();
}

void ReportWindow::dateEdited() {
    rangeFilter_->setCurrentIndex(Custom);
    scheduleReload();
}

void ReportWindow::scheduleReload() {
    reloadTimer_.start();
}

// --- Loading ----------------------------------------------------------------------------------

void ReportWindow::reload() {
    reloadTimer_.stop();
    const ReportFilter filter = filterFromControls();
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
    const QString keepSelected = selectedWkNum();
    try {
        WaitCursor waiting;
        figures_ = loadReportFigures(qrySql_, dbConnStr_, filter);
    } catch (const DatabaseError& error) {
        clearFigures(QStringLiteral("没有读到评分数据。"));
        reportLoadFailure(error);
        return false;
    }
    shownFilter_ = filter;
    figuresShown_ = true;
    averagesCurrent_ = false;
    trendCurrent_ = false;
    countersCurrent_ = false;
    followUpCurrent_ = false;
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
    staffModel_->setStaff(figures_.staff);
    jobModel_->setJobs(figures_.jobs);
    const QList<int> shown = shownStaffColumns(figures_);
    staffTable_->setColumnHidden(StaffColumn::OtherScores,
                                 !shown.contains(StaffColumn::OtherScores));
    fillJobFilter();
    showSummary();

    int row = 0;
    const QList<StaffFigures>& staff = staffModel_->staff();
    for (int i = 0; i < staff.size(); ++i) {
        if (staff[i].wkNum.compare(keepSelected, Qt::CaseInsensitive) == 0)
            row = std::max(row, staffProxy_->mapFromSource(staffModel_->index(i, 0)).row());
    }
    // The reset left no row current, so selecting one always reports the change.
    if (staffProxy_->rowCount() > 0)
        staffTable_->selectRow(row);
    else
        selectedMemberChanged();
}

void ReportWindow::fillJobFilter() {
    const QString chosen = shownFilter_.jobNum;
    const QSignalBlocker block(jobFilter_);
    jobFilter_->clear();
    jobFilter_->addItem(QStringLiteral("全部职务"), QString());
    for (const JobTitle& title : std::as_const(figures_.jobTitles))
        jobFilter_->addItem(QStringLiteral("%1（%2）").arg(title.jobName, title.jobNum),
                            title.jobNum);
    if (chosen.isEmpty())
        return;
    int index = jobFilter_->findData(chosen);
    if (index < 0) {
        // The job was deleted meanwhile; the figures shown are still its ratings.
        jobFilter_->addItem(QStringLiteral("%1（%2）").arg(DeletedJobName, chosen), chosen);
        index = jobFilter_->count() - 1;
    }
    jobFilter_->setCurrentIndex(index);
}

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
        summaryLabel_->setText(QStringLiteral("所选条件下没有评分记录%1。").arg(scopeText) + note);
        return;
    }
    summaryLabel_->setText(QStringLiteral("共 %1 名员工，%2 条评分，总平均分 %3%4")
                               .arg(figures_.staff.size())
                               .arg(figures_.totalRatings)
                               .arg(formatAverage(figures_.overallMean), scopeText) +
                           note);
}

void ReportWindow::clearFigures(const QString& status) {
    figuresShown_ = false;
    figures_ = ReportFigures();
    comments_.clear();
    staffModel_->setStaff({});
    jobModel_->setJobs({});
    commentList_->clear();
    commentText_->clear();
    commentGroup_->setTitle(QStringLiteral("留言"));
    showAveragesChart();
    showDistribution(distributionChart_, nullptr, ChartLook::screen());
    trend_ = TrendFigures();
    trendModel_->setTrend(trend_);
    showTrend(trendChart_, trend_, trendSubjectText(), ChartLook::screen());
    counters_ = CounterReport();
    counterModel_->setCounters({});
    countersLabel_->clear();
    followUpPanel_->clear();
    summaryLabel_->setText(status);
}

// --- The trend and the counters ---------------------------------------------------------------

void ReportWindow::tabChanged() {
    loadShownTab();
}

void ReportWindow::loadShownTab() {
    if (!figuresShown_)
        return;
    if (tabs_->currentIndex() == AveragesTab && !averagesCurrent_)
        showAveragesChart();
    else if (tabs_->currentIndex() == TrendTab && !trendCurrent_)
        loadTrend();
    else if (tabs_->currentIndex() == CountersTab && !countersCurrent_)
        loadCounters();
    else if (tabs_->currentIndex() == FollowUpTab && !followUpCurrent_)
        loadFollowUp();
}

void ReportWindow::showAveragesChart() {
    showAverages(averageChart_, figures_, ChartLook::screen());
    averagesCurrent_ = true;
}

QString ReportWindow::trendSubjectText() const {
    if (trendSubjectFilter_->currentIndex() == SelectedMember) {
        const StaffFigures* member = selectedMember();
        return member ? trendSubject({}, {}, member->name, member->wkNum)
                      : QStringLiteral("所选员工");
    }
    return trendSubject(jobNameOf(shownFilter_.jobNum), shownFilter_.jobNum, {}, {});
}

void ReportWindow::loadTrend() {
    if (!figuresShown_)
        return;
    const bool ofMember = trendSubjectFilter_->currentIndex() == SelectedMember;
    const QString wkNum = ofMember ? selectedWkNum() : QString();
    const TrendStep step =
        trendStepFilter_->currentIndex() == 0 ? TrendStep::Month : TrendStep::Week;
    try {
        WaitCursor waiting;
        trend_ = ofMember && wkNum.isEmpty()
                     ? TrendFigures{step, {}}
                     : ::loadTrend(qrySql_, dbConnStr_, shownFilter_, step, wkNum);
    } catch (const DatabaseError& error) {
        trend_ = TrendFigures();
        reportLoadFailure(error);
    }
    trendCurrent_ = true;
    trendSubject_ = trendSubjectText();
    trendModel_->setTrend(trend_);
    showTrend(trendChart_, trend_, trendSubject_, ChartLook::screen());
}

void ReportWindow::loadCounters() {
    try {
        WaitCursor waiting;
        counters_ = ::loadCounters(qrySql_, dbConnStr_, shownFilter_, settings_.silentWorkingDays);
    } catch (const DatabaseError& error) {
        counters_ = CounterReport();
        reportLoadFailure(error);
    }
    countersCurrent_ = true;
    counterModel_->setCounters(counters_.counters);
    countersLabel_->setText(countersSummary(counters_));
}

// The cases within the period and job shown; the panel says itself what it cannot read.
void ReportWindow::loadFollowUp() {
    followUpCurrent_ = true;
    followUpPanel_->load(dbConnStr_, shownFilter_, figures_.staff, figures_.jobTitles, today());
}

// --- The selected member ----------------------------------------------------------------------

const StaffFigures* ReportWindow::selectedMember() const {
    const QModelIndex current = staffTable_->selectionModel()->currentIndex();
    if (!current.isValid())
        return nullptr;
    const int row = staffProxy_->mapToSource(current).row();
    return row >= 0 && row < staffModel_->staff().size() ? &staffModel_->staff()[row] : nullptr;
}

QString ReportWindow::selectedWkNum() const {
    const StaffFigures* member = selectedMember();
    return member ? member->wkNum : QString();
}

QString ReportWindow::jobNameOf(const QString& jobNum) const {
    for (const JobTitle& title : figures_.jobTitles) {
        if (title.jobNum.toCaseFolded() == jobNum.toCaseFolded())
            return title.jobName;
    }
    return DeletedJobName;
}

void ReportWindow::selectedMemberChanged() {
    const StaffFigures* member = selectedMember();
    showDistribution(distributionChart_, member, ChartLook::screen());
    if (trendSubjectFilter_->currentIndex() == SelectedMember) {
        trendCurrent_ = false;
        loadShownTab();
    }
    commentList_->clear();
    commentText_->clear();
    comments_.clear();
    if (member == nullptr) {
        commentGroup_->setTitle(QStringLiteral("留言"));
        return;
    }
    commentGroup_->setTitle(QStringLiteral("%1（%2）的留言").arg(member->name, member->wkNum));
    if (!member->rated())
        return;
    comments_ = loadComments(qrySql_, dbConnStr_, member->wkNum, shownFilter_);
    if (comments_.size() == CommentLimit)
        commentGroup_->setTitle(QStringLiteral("%1（%2）的留言（最近 %3 条）")
                                    .arg(member->name, member->wkNum)
                                    .arg(CommentLimit));
    for (const RatingComment& comment : std::as_const(comments_)) {
        auto* item = new QTreeWidgetItem(commentList_);
        item->setText(0, formatTime(comment.ratedAt));
        item->setText(1, formatScore(comment.score));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, jobNameOf(comment.jobNum));
        item->setText(3, commentPreview(comment.memo));
        if (comment.setAside) {
            item->setText(3, setAsideMark(comment.setAsideReason) + item->text(3));
            for (int column = 0; column < commentList_->columnCount(); ++column)
                item->setForeground(column, QBrush(Qt::gray));
        }
    }
}

void ReportWindow::selectedCommentChanged() {
    const int row = commentList_->indexOfTopLevelItem(commentList_->currentItem());
    if (row < 0 || row >= comments_.size()) {
        commentText_->clear();
        return;
    }
    const RatingComment& comment = comments_[row];
    QString text = comment.memo;
    if (comment.setAside)
        text.prepend(SetAsideCommentNote.arg(comment.setAsideReason));
    if (comment.memoCut)
        text += QStringLiteral("\n\n（留言过长，只显示前 %1 个字。）").arg(MemoLength);
    commentText_->setPlainText(text);
}

// --- Export and help --------------------------------------------------------------------------

namespace {

// The rows of a sorted table in the order shown.
template <typename Item>
QList<Item> inShownOrder(const QList<Item>& items, const QSortFilterProxyModel* proxy) {
    QList<Item> shown;
    shown.reserve(items.size());
    for (int row = 0; row < proxy->rowCount(); ++row)
        shown << items[proxy->mapToSource(proxy->index(row, 0)).row()];
    return shown;
}

QList<int> visibleColumns(const QTableView* table, int count) {
    QList<int> columns;
    for (int column = 0; column < count; ++column) {
        if (!table->isColumnHidden(column))
            columns << column;
    }
    return columns;
}

} // namespace

void ReportWindow::exportClick() {
    const int tab = tabs_->currentIndex();
    if (tab == JobsTab || tab == TrendTab || tab == CountersTab || tab == FollowUpTab) {
        const QString name = tabs_->tabText(tab);
        const TextTable table =
            tab == JobsTab    ? jobTable(inShownOrder(jobModel_->jobs(), jobProxy_))
            : tab == TrendTab ? trendTable(trend_)
            : tab == FollowUpTab
                ? followUpPanel_->shownTable()
                : counterTable(inShownOrder(counterModel_->counters(), counterProxy_));
        if (table.rows.isEmpty()) {
            Dialogs::current().message(MessageIcon::Information, QStringLiteral("导出 CSV"),
                                       QStringLiteral("“%1”中没有可导出的内容。").arg(name));
            return;
        }
        const QString path = Dialogs::current().chooseSaveFile(
            QStringLiteral("导出%1").arg(name), QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"));
        if (path.isEmpty())
            return;
        try {
            saveReportFile(path, tableCsv(table));
        } catch (const AppError& error) {
            Dialogs::current().message(MessageIcon::Warning, QStringLiteral("导出失败"),
                                       error.text());
            return;
        }
        Dialogs::current().message(
            MessageIcon::Information, QStringLiteral("导出 CSV"),
            QStringLiteral("已将“%1”导出到：\n%2").arg(name, QDir::toNativeSeparators(path)));
        return;
    }

    if (staffProxy_->rowCount() == 0) {
        Dialogs::current().message(MessageIcon::Information, QStringLiteral("导出 CSV"),
                                   QStringLiteral("表中没有可导出的员工。"));
        return;
    }
    const QString path = Dialogs::current().chooseSaveFile(
        QStringLiteral("导出员工评分表"), QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"));
    if (path.isEmpty())
        return;

    const QList<StaffFigures> shown = inShownOrder(staffModel_->staff(), staffProxy_);
    try {
        saveReportFile(
            path, tableCsv(staffTable(shown, visibleColumns(staffTable_, StaffColumn::Count))));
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
    if (figuresShown_ && staffProxy_->rowCount() > 0)
        return true;
    Dialogs::current().message(MessageIcon::Information, QStringLiteral("打印"),
                               QStringLiteral("没有可打印的统计：表中没有员工。"));
    return false;
}

ReportPrint ReportWindow::reportToPrint() {
    if (!trendCurrent_)
        loadTrend();
    const QString job = shownFilter_.jobNum.isEmpty()
                            ? QString()
                            : jobDescription(jobNameOf(shownFilter_.jobNum), shownFilter_.jobNum);
    ReportPrint report = reportPrint(figures_, shownFilter_, job, trend_, trendSubject_);
    report.staff = inShownOrder(staffModel_->staff(), staffProxy_);
    report.staffColumns = visibleColumns(staffTable_, StaffColumn::Count);
    report.jobs = inShownOrder(jobModel_->jobs(), jobProxy_);
    if (commentsCheck_->isChecked()) {
        WaitCursor waiting;
        report.withComments = true;
        report.comments = loadComments(qrySql_, dbConnStr_, {}, shownFilter_);
    }
    return report;
}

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
