/*
 * Turns the arguments of a run into a ReportRequest, or into a CommandLineError that says what is
 * wrong. One table of options drives the parsing, the check of which options go together and the
 * help, so a row added there reaches all three. parseCommandLine walks the arguments once and lets
 * each option write its own part of the request; checkTogether then judges the combination, so
 * options other than --help may come in any order. The first problem found ends the parse, and no
 * half-filled request gets out.
 */
#include "ReportCommandLine.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace {

using Apply = std::function<void(ReportRequest&, const QString&)>;

// One option of the command line.
struct Option {
    QString name;
    QString value;               // what follows it, as the help names it; empty for a switch
    QList<ReportOutput> outputs; // the reports it goes with; empty for those that choose one
    QString help;
    // Writes the value into the request and throws CommandLineError when the text is no good. A
    // switch is handed an empty text and ignores it.
    Apply apply;
};

// Spelled once for the table rows and for the messages that insert an option's name. The messages
// that list all the choices and the closing lines of the help carry the names in their own text,
// so a renamed option has to be changed there as well.
const QString PdfOption = QStringLiteral("--pdf");
const QString NoticeOption = QStringLiteral("--notice");
const QString CsvOption = QStringLiteral("--csv");
const QString CasesOption = QStringLiteral("--cases");
const QString HelpOption = QStringLiteral("--help");

// The order here is the order in which an error message lists the choices.
const QList<std::pair<QString, CsvTable>> TableNames{
    {QStringLiteral("staff"), CsvTable::Staff},
    {QStringLiteral("jobs"), CsvTable::Jobs},
    {QStringLiteral("trends"), CsvTable::Trends},
    {QStringLiteral("counters"), CsvTable::Counters}};
// The request carries the FollowUp code on the right, not the word typed.
const QList<std::pair<QString, QString>> CaseStateNames{
    {QStringLiteral("open"), FollowUp::OpenState},
    {QStringLiteral("working"), FollowUp::WorkingState},
    {QStringLiteral("closed"), FollowUp::ClosedState},
    {QStringLiteral("setaside"), FollowUp::SetAsideState}};
const QList<std::pair<QString, TrendStep>> StepNames{{QStringLiteral("week"), TrendStep::Week},
                                                     {QStringLiteral("month"), TrendStep::Month}};

// Looks `text` up by exact comparison, so “Staff” does not match “staff”. The choices are gathered
// on the way, which means that the list is complete just when nothing matched and the message
// needs it: `--step day` is answered with week、month.
template <typename Value>
Value named(const QList<std::pair<QString, Value>>& names, const QString& text,
            const QString& what) {
    QStringList choices;
    for (const auto& [name, value] : names) {
        if (name == text)
            return value;
        choices << name;
    }
    throw CommandLineError(QStringLiteral("%1“%2”不存在：可选 %3")
                               .arg(what, text, choices.join(QStringLiteral("、"))));
}

// Both tests are needed: the pattern holds the text to four, two and two digits, and the
// conversion refuses days the calendar lacks. 2024-02-30 passes the first and fails the second.
QDate parseDay(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (!form.match(text).hasMatch() || !day.isValid())
        throw CommandLineError(
            QStringLiteral("日期“%1”不对：请写成 年-月-日，如 2024-05-01").arg(text));
    return day;
}

// A month sets both ends of the range. The first day plus a month less a day is the last one
// whatever the month's length: 2024-02 gives 2024-02-01 to 2024-02-29.
void setMonth(ReportRequest& request, const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}$"));
    const QDate first = QDate::fromString(text + QStringLiteral("-01"), Qt::ISODate);
    if (!form.match(text).hasMatch() || !first.isValid())
        throw CommandLineError(QStringLiteral("月份“%1”不对：请写成 年-月，如 2024-05").arg(text));
    request.from = first;
    request.to = first.addMonths(1).addDays(-1);
}

// Makes the action of an option that picks the report. An output still at Window means that none
// was picked before, so `--pdf a.pdf --csv b.csv` stops at --csv. The empty name is tested because
// `--pdf=` arrives as an empty value, not as a missing one.
Apply chooses(ReportOutput output) {
    return [output](ReportRequest& request, const QString& file) {
        if (request.output != ReportOutput::Window)
            throw CommandLineError(
                QStringLiteral("一次只能生成一种报表：--pdf、--notice、--csv、--cases 只能选一个"));
        if (file.isEmpty())
            throw CommandLineError(QStringLiteral("文件名不能为空"));
        request.output = output;
        request.file = file;
    };
}

// A new kind of report has to be added here too, or --from, --to and --job are refused for it.
const QList<ReportOutput> EveryReport{ReportOutput::Pdf, ReportOutput::Notice, ReportOutput::Csv,
                                      ReportOutput::Cases};

// Built on the first call and constant from then on, so the pointers findOption hands out stay
// good until the program ends. The help lists the rows in this order.
const QList<Option>& options() {
    static const QList<Option> table{
        {PdfOption,
         QStringLiteral("文件"),
         {},
         QStringLiteral("统计报告写成 PDF：员工评分表、职务汇总、平均分和趋势图表"),
         chooses(ReportOutput::Pdf)},
        {NoticeOption,
         QStringLiteral("文件"),
         {},
         QStringLiteral("服务评价公示写成 PDF，每月从新的一页开始"),
         chooses(ReportOutput::Notice)},
        {CsvOption,
         QStringLiteral("文件"),
         {},
         QStringLiteral("一张表写成 CSV（UTF-8），表由 --table 选择"),
         chooses(ReportOutput::Csv)},
        {CasesOption,
         QStringLiteral("文件"),
         {},
         QStringLiteral("差评跟进的案件写成 CSV（UTF-8），列与窗口“差评跟进”导出的相同"),
         chooses(ReportOutput::Cases)},
        {QStringLiteral("--table"),
         QStringLiteral("表"),
         {ReportOutput::Csv},
         QStringLiteral("staff 员工评分（默认）、jobs 职务汇总、trends 评分趋势、counters 终端"),
         [](ReportRequest& request, const QString& text) {
             request.table = named(TableNames, text, QStringLiteral("表"));
         }},
        {QStringLiteral("--month"),
         QStringLiteral("年-月"),
         {ReportOutput::Notice},
         QStringLiteral("公示的月份，如 2024-05"),
         setMonth},
        {QStringLiteral("--from"), QStringLiteral("日期"), EveryReport,
         QStringLiteral("从这一天起（年-月-日，含这一天）"),
         [](ReportRequest& request, const QString& text) {
             request.from = parseDay(text);
         }},
        {QStringLiteral("--to"), QStringLiteral("日期"), EveryReport,
         QStringLiteral("到这一天止（年-月-日，含这一天）"),
         [](ReportRequest& request, const QString& text) {
             request.to = parseDay(text);
         }},
        {QStringLiteral("--job"), QStringLiteral("职务"), EveryReport,
         QStringLiteral("只统计一个职务：职务名称或职务编号"),
         [](ReportRequest& request, const QString& text) {
             // Kept as typed: a number cannot be told from a title without the list of jobs, which
             // the parser does not have.
             request.job = text;
         }},
        {QStringLiteral("--step"),
         QStringLiteral("周期"),
         {ReportOutput::Pdf, ReportOutput::Csv},
         QStringLiteral("趋势按 week（周）或 month（月，默认）统计"),
         [](ReportRequest& request, const QString& text) {
             request.step = named(StepNames, text, QStringLiteral("周期"));
         }},
        {QStringLiteral("--staff"),
         QStringLiteral("工号"),
         {ReportOutput::Csv, ReportOutput::Cases},
         QStringLiteral("趋势只统计这位员工（与 --table trends 同用）；案件只列这位员工的"),
         [](ReportRequest& request, const QString& text) {
             request.staff = text;
         }},
        {QStringLiteral("--state"),
         QStringLiteral("状态"),
         {ReportOutput::Cases},
         QStringLiteral("只列一种状态的案件：open 待处理、working 处理中、closed 已办结、"
                        "setaside 已作废的评分"),
         [](ReportRequest& request, const QString& text) {
             request.caseState = named(CaseStateNames, text, QStringLiteral("状态"));
         }},
        {QStringLiteral("--overdue"),
         QString(),
         {ReportOutput::Cases},
         QStringLiteral("只列超期的案件"),
         [](ReportRequest& request, const QString&) {
             request.overdueOnly = true;
         }},
        {QStringLiteral("--comments"),
         QString(),
         {ReportOutput::Pdf},
         QStringLiteral("PDF 附上所选期间最近的 %1 条留言").arg(CommentLimit),
         [](ReportRequest& request, const QString&) {
             request.comments = true;
         }},
        {HelpOption,
         QString(),
         {},
         QStringLiteral("显示本说明"),
         [](ReportRequest& request, const QString&) {
             request.output = ReportOutput::Help;
         }},
    };
    return table;
}

// Null when no option has exactly this name.
const Option* findOption(const QString& name) {
    for (const Option& option : options()) {
        if (option.name == name)
            return &option;
    }
    return nullptr;
}

// Names the chosen report in a message. The default branch stands for Csv; Window and Help do not
// get here, as checkTogether refuses the first beforehand and parseCommandLine returns early for
// the second.
QString outputOption(ReportOutput output) {
    switch (output) {
    case ReportOutput::Pdf:
        return PdfOption;
    case ReportOutput::Notice:
        return NoticeOption;
    case ReportOutput::Cases:
        return CasesOption;
    default:
        return CsvOption;
    }
}

// What the options given ask of each other.
void checkTogether(const ReportRequest& request, const QSet<QString>& given) {
    // Has to come first, since the checks below presume a chosen report. `--from 2024-01-01` alone
    // ends here; without this test the loop would complain that --from does not go with --csv.
    if (request.output == ReportOutput::Window)
        throw CommandLineError(QStringLiteral(
            "没有指定要生成的报表：请用 --pdf、--notice、--csv 或 --cases（--help 查看说明）"));
    // Goes by the table and not by the order typed, so of several misplaced options the one
    // highest in the table is reported.
    for (const Option& option : options()) {
        if (given.contains(option.name) && !option.outputs.isEmpty() &&
            !option.outputs.contains(request.output))
            throw CommandLineError(QStringLiteral("选项 %1 不能用于 %2")
                                       .arg(option.name, outputOption(request.output)));
    }
    const bool trends = request.output == ReportOutput::Csv && request.table == CsvTable::Trends;
    // The rows know reports but not tables, and so admit both options for any CSV; the finer rule
    // is kept here. --step with --pdf and --staff with --cases pass.
    for (const QString& name : {QStringLiteral("--staff"), QStringLiteral("--step")}) {
        if (given.contains(name) && request.output == ReportOutput::Csv && !trends)
            throw CommandLineError(QStringLiteral("选项 %1 只用于 --table trends").arg(name));
    }
    if (request.caseState == FollowUp::SetAsideState && request.overdueOnly)
        throw CommandLineError(QStringLiteral("已作废的评分没有超期：--state setaside 不能与 "
                                              "--overdue 同用"));
    // Asks which options were given, because the request cannot tell: --month has filled the same
    // two days that --from and --to set.
    if (given.contains(QStringLiteral("--month")) &&
        (given.contains(QStringLiteral("--from")) || given.contains(QStringLiteral("--to"))))
        throw CommandLineError(QStringLiteral("--month 不能与 --from、--to 同用"));
    // --month has set both days by now, so one test covers either way of giving them. The other
    // reports may leave an end open.
    if (request.output == ReportOutput::Notice && !(request.from.isValid() && request.to.isValid()))
        throw CommandLineError(QStringLiteral("--notice 需要 --month，或者 --from 与 --to"));
    // Equal days pass and mean a single day, as both ends are included.
    if (request.from.isValid() && request.to.isValid() && request.from > request.to)
        throw CommandLineError(QStringLiteral("起始日期 %1 晚于截止日期 %2")
                                   .arg(formatDay(request.from), formatDay(request.to)));
}

// Columns on a terminal: a Chinese character takes two.
int displayWidth(const QString& text) {
    // Counts UTF-16 units, those from 0x1100 up as two columns: “--table 表” is 8 + 2 = 10 wide.
    int width = 0;
    for (QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

} // namespace

// True for an empty list as well, and for plain arguments such as /sys. A single option anywhere
// makes it false, and parseCommandLine then refuses plain arguments beside it.
bool opensWindow(const QStringList& arguments) {
    return std::none_of(arguments.cbegin(), arguments.cend(), [](const QString& argument) {
        return argument.startsWith(QStringLiteral("--"));
    });
}

// Meant for arguments for which opensWindow is false: an empty list throws, because no report is
// chosen.
ReportRequest parseCommandLine(const QStringList& arguments) {
    ReportRequest request;
    QSet<QString> given;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(QStringLiteral("--")))
            throw CommandLineError(QStringLiteral("多余的参数“%1”").arg(argument));
        // Only the first “=” divides, so a value may contain more of them: `--job=a=b` has the
        // value a=b.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        const Option* option = findOption(name);
        if (!option)
            throw CommandLineError(
                QStringLiteral("未知的选项“%1”（%2 列出所有选项）").arg(name, HelpOption));
        if (given.contains(name))
            throw CommandLineError(QStringLiteral("选项 %1 只能给一次").arg(name));
        // Kept beside the request because the request cannot show whether an option was left out
        // or set to its default, as with `--step month`.
        given.insert(name);
        QString value;
        if (equals >= 0) {
            if (option->value.isEmpty())
                throw CommandLineError(QStringLiteral("选项 %1 不带值").arg(name));
            value = argument.mid(equals + 1);
        } else if (!option->value.isEmpty()) {
            if (i + 1 == arguments.size())
                throw CommandLineError(
                    QStringLiteral("选项 %1 后面要跟%2").arg(name, option->value));
            // The next argument is taken whatever it looks like, even with “--” in front. Moving
            // the index keeps the loop from reading it again as an option.
            value = arguments[++i];
        }
        option->apply(request, value);
        // Help ends the parse: what follows is not read and the combination is not checked. It
        // also replaces a report picked earlier, as in `--pdf a.pdf --help`.
        if (request.output == ReportOutput::Help)
            return request;
    }
    checkTogether(request, given);
    return request;
}

QString commandLineHelp(const QString& program) {
    QStringList lines{
        QStringLiteral("用法：%1 [选项]").arg(program),
        QStringLiteral("不带选项时打开统计窗口。带选项时不开窗口：生成一份报表写入文件后退出，"
                       "不需要显示器，可由定时任务运行。"),
        QStringLiteral("数据库的设置取自与窗口相同的 Setup.ini。"),
        QString(),
        QStringLiteral("选项："),
    };
    // Gathered before anything is written, because the padding depends on the widest left part.
    // With `--notice 文件` at 13 columns, `--table 表` at 10 gets 13 - 10 + 2 = 5 spaces.
    QList<std::pair<QString, QString>> rows;
    int widest = 0;
    for (const Option& option : options()) {
        const QString left =
            option.value.isEmpty() ? option.name : option.name + QLatin1Char(' ') + option.value;
        rows << std::pair{left, option.help};
        widest = std::max(widest, displayWidth(left));
    }
    for (const auto& [left, help] : rows)
        lines << QStringLiteral("  ") + left +
                     QString(widest - displayWidth(left) + 2, QLatin1Char(' ')) + help;
    lines << QString()
          << QStringLiteral(
                 "--pdf、--notice、--csv、--cases 每次选一个；--from、--to、--job 都可用。")
          << QStringLiteral(
                 "文件先在同一文件夹里完整写好，再替换原有的文件：不会留下写了一半的文件。")
          << QStringLiteral("退出状态：0 完成；1 没有生成（无法连接数据库、职务不存在、"
                            "文件夹不存在或不可写等），原因在标准错误输出的一行里；2 命令行有误。")
          << QString() << QStringLiteral("例如：")
          << QStringLiteral("  %1 --notice 公示-2024-05.pdf --month 2024-05").arg(program)
          << QStringLiteral("  %1 --csv 收银员.csv --table trends --step week --job 收银员 "
                            "--from 2024-01-01 --to 2024-06-30")
                 .arg(program)
          << QStringLiteral("  %1 --cases 超期差评.csv --overdue").arg(program);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
