#include "Skins.h"

#include "Errors.h"

#include <QApplication>
#include <QColor>
#include <QHash>
#include <QPalette>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <array>

namespace {

const QString systemLook = QStringLiteral("Windows");

// How a skin shapes its controls: Kamri is soft (rounded corners, gradients, a coloured title
// tab on each group box), Classico is crisp (square corners, raised bevels, etched frames),
// Light is flat (plain faces, a coloured line under the buttons and beside the group titles).
enum class Shape { Kamri, Classico, Light };

struct Skin {
    const char* name;
    Shape shape;
    QColor window; // window and group box background
    QColor base;   // edits and lists
    QColor button; // button faces
    QColor text;
    QColor accent; // selection, focus, title tabs, headers
    QColor frame;  // borders
    QColor title;  // group box titles and header text on light faces
};

const std::array<Skin, 7> builtInSkins{{
    {"Amethyst Kamri", Shape::Kamri, QColor(0xECE6F2), QColor(0xFFFFFF), QColor(0xE4D8EF),
     QColor(0x1E1428), QColor(0x7B4FA0), QColor(0x9D82B8), QColor(0x5E3A80)},
    {"Iceberg Classico", Shape::Classico, QColor(0xEEF4F8), QColor(0xFFFFFF), QColor(0xE2ECF3),
     QColor(0x14232E), QColor(0x4F8FBF), QColor(0xA3BED2), QColor(0x2E6A94)},
    {"Slate Classico", Shape::Classico, QColor(0xD9DEE2), QColor(0xF7F8F9), QColor(0xCBD2D8),
     QColor(0x1B2127), QColor(0x556676), QColor(0x87939E), QColor(0x3D4A56)},
    {"Sapphire Kamri", Shape::Kamri, QColor(0xE3E9F3), QColor(0xFFFFFF), QColor(0xD3DEEF),
     QColor(0x0F1A2E), QColor(0x1F4E9C), QColor(0x6E8CC0), QColor(0x163B78)},
    {"Lavender Classico", Shape::Classico, QColor(0xF2EFF9), QColor(0xFFFFFF), QColor(0xE7E1F4),
     QColor(0x221C33), QColor(0x8C78C4), QColor(0xB8ACDA), QColor(0x6A56A6)},
    {"Emerald Light Slate", Shape::Light, QColor(0xE2E7EB), QColor(0xFFFFFF), QColor(0xF3F5F7),
     QColor(0x1A2228), QColor(0x1E8C5A), QColor(0x9AA7B1), QColor(0x17704A)},
    {"Smokey Quartz Kamri", Shape::Kamri, QColor(0xE8E3DE), QColor(0xFBF9F7), QColor(0xDED6CE),
     QColor(0x241D18), QColor(0x7D6A5C), QColor(0xA39384), QColor(0x5A4A3E)},
}};

// `a` with the part `shareOfB` (0 to 1) of `b` mixed in.
QColor mixed(const QColor& a, const QColor& b, double shareOfB) {
    const double k = 1.0 - shareOfB;
    return QColor::fromRgbF(float(a.redF() * k + b.redF() * shareOfB),
                            float(a.greenF() * k + b.greenF() * shareOfB),
                            float(a.blueF() * k + b.blueF() * shareOfB));
}

QColor disabledTextOf(const Skin& skin) {
    return mixed(skin.text, skin.window, 0.72);
}

QPalette paletteOf(const Skin& skin) {
    // The two-colour constructor derives the bevel shades (light, mid, dark, shadow) that the
    // Fusion style draws with; the rest is set to the skin's colours.
    QPalette palette(skin.button, skin.window);
    palette.setColor(QPalette::WindowText, skin.text);
    palette.setColor(QPalette::Text, skin.text);
    palette.setColor(QPalette::ButtonText, skin.text);
    palette.setColor(QPalette::Base, skin.base);
    palette.setColor(QPalette::AlternateBase, mixed(skin.base, skin.window, 0.5));
    palette.setColor(QPalette::ToolTipBase, skin.base);
    palette.setColor(QPalette::ToolTipText, skin.text);
    palette.setColor(QPalette::PlaceholderText, mixed(skin.text, skin.base, 0.55));
    palette.setColor(QPalette::Link, skin.accent);
    palette.setColor(QPalette::LinkVisited, skin.title);
    palette.setColor(QPalette::BrightText, Qt::white);
    // A selection stays marked when its list loses the focus.
    palette.setColor(QPalette::Highlight, skin.accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);

    const QColor disabledText = disabledTextOf(skin);
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Base, skin.window);
    palette.setColor(QPalette::Disabled, QPalette::Button, skin.window);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, mixed(skin.accent, skin.window, 0.6));
    return palette;
}

QString gradient(const QColor& top, const QColor& bottom) {
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
        .arg(top.name(), bottom.name());
}

// The named colours and faces the style sheets use, written @name in them.
QHash<QString, QString> sheetValues(const Skin& skin) {
    const QColor headerTint = mixed(skin.button, skin.accent, 0.12);
    return {
        {"window", skin.window.name()},
        {"base", skin.base.name()},
        {"alternate", mixed(skin.base, skin.window, 0.5).name()},
        {"button", skin.button.name()},
        {"accent", skin.accent.name()},
        {"frame", skin.frame.name()},
        {"title", skin.title.name()},
        {"disabledFrame", mixed(skin.frame, skin.window, 0.55).name()},
        {"disabledText", disabledTextOf(skin).name()},
        // Kamri
        {"groupFace", gradient(skin.window.lighter(104), skin.window.darker(103))},
        {"titleFace", gradient(skin.accent.lighter(125), skin.accent)},
        {"headerFace", gradient(headerTint.lighter(106), mixed(skin.button, skin.accent, 0.25))},
        {"buttonFace", gradient(skin.button.lighter(112), skin.button.darker(104))},
        {"hoverFace", gradient(skin.button.lighter(118), skin.button)},
        {"pressedFace", gradient(skin.button.darker(108), skin.button.lighter(104))},
        // Classico
        {"bevelLight", skin.button.lighter(115).name()},
        {"bevelDark", skin.frame.darker(115).name()},
        {"raisedFace", gradient(skin.button.lighter(106), skin.button)},
        {"raisedHover", gradient(skin.button.lighter(112), skin.button.lighter(103))},
        // Light
        {"card", mixed(skin.window, skin.base, 0.45).name()},
        {"flatHover", mixed(skin.button, skin.accent, 0.08).name()},
        {"flatPressed", mixed(skin.button, skin.accent, 0.18).name()},
    };
}

// What every skin shares: frames, edits, lists and drop-down lists in the skin's colours. No font
// and no label colour is set: the windows choose their fonts and colour their labels themselves.
const char* const commonSheet = R"(
QLineEdit, QPlainTextEdit, QTextEdit {
    border: 1px solid @frame; border-radius: @radius; background: @base;
    selection-background-color: @accent; selection-color: white;
}
QLineEdit { padding: 0px 2px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: @accent; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled {
    background: @window; border-color: @disabledFrame;
}
QComboBox {
    border: 1px solid @frame; border-radius: @radius; padding: 0px 2px 0px 4px; background: @base;
    combobox-popup: 0;
}
QComboBox:hover, QComboBox:focus { border-color: @accent; }
QComboBox:disabled { background: @window; border-color: @disabledFrame; }
QComboBox::drop-down {
    subcontrol-origin: padding; subcontrol-position: center right; width: 16px; border: none;
}
QComboBox::down-arrow { image: url(:/skins/arrow-down.png); }
QComboBox::down-arrow:disabled { image: url(:/skins/arrow-down-disabled.png); }
QComboBox QAbstractItemView {
    border: 1px solid @accent; background: @base;
    selection-background-color: @accent; selection-color: white;
}
QComboBox QAbstractItemView::item { min-height: 18px; }
QTreeView, QListView, QTableView {
    border: 1px solid @frame; background: @base; alternate-background-color: @alternate;
    selection-background-color: @accent; selection-color: white;
}
QTreeView:disabled, QListView:disabled, QTableView:disabled { border-color: @disabledFrame; }
QToolTip { border: 1px solid @accent; background: @base; }
)";

// Soft: rounded corners, gradients, a coloured tab for each group box title.
const char* const kamriSheet = R"(
QGroupBox {
    border: 1px solid @frame; border-radius: 6px; margin-top: 8px; padding-top: 6px;
    background: @groupFace;
}
QGroupBox::title {
    subcontrol-origin: margin; subcontrol-position: top left; left: 10px;
    padding: 1px 8px; border-radius: 4px; background: @titleFace; color: white;
}
QGroupBox::title:disabled { background: @window; border: 1px solid @disabledFrame; color: @disabledText; }
QGroupBox:disabled { border-color: @disabledFrame; }
QPushButton {
    border: 1px solid @frame; border-radius: 4px; padding: 2px 6px; background: @buttonFace;
}
QPushButton:hover { border-color: @accent; background: @hoverFace; }
QPushButton:pressed { background: @pressedFace; }
QPushButton:focus, QPushButton:default { border-color: @accent; }
QPushButton:disabled { border-color: @disabledFrame; background: @window; }
QComboBox { background: @buttonFace; }
QComboBox:disabled { background: @window; }
QHeaderView::section {
    border: none; border-right: 1px solid @frame; border-bottom: 1px solid @accent;
    padding: 2px 4px; background: @headerFace; color: @title;
}
QHeaderView::section:disabled { border-bottom-color: @disabledFrame; color: @disabledText; }
)";

// Crisp: square corners, raised bevels, etched group frames with the title in the frame line.
const char* const classicoSheet = R"(
QGroupBox {
    border: 1px solid @frame; border-bottom-color: @bevelLight; border-right-color: @bevelLight;
    margin-top: 7px; padding-top: 6px;
}
QGroupBox::title {
    subcontrol-origin: margin; subcontrol-position: top left; left: 8px; padding: 0px 3px;
    color: @title;
}
QGroupBox::title:disabled { color: @disabledText; }
QGroupBox:disabled { border-color: @disabledFrame; }
QPushButton {
    border: 1px solid; border-color: @bevelLight @bevelDark @bevelDark @bevelLight;
    padding: 2px 6px; background: @raisedFace;
}
QPushButton:hover { background: @raisedHover; }
QPushButton:pressed {
    border-color: @bevelDark @bevelLight @bevelLight @bevelDark; background: @button;
}
QPushButton:focus, QPushButton:default { border: 1px solid @accent; }
QPushButton:disabled { border-color: @disabledFrame; background: @window; }
QHeaderView::section {
    border: 1px solid; border-color: @bevelLight @bevelDark @bevelDark @bevelLight;
    padding: 2px 4px; background: @raisedFace; color: @title;
}
QHeaderView::section:disabled { color: @disabledText; }
)";

// Flat: plain faces on a light card, a line of the accent colour under buttons and headers and
// beside group titles.
const char* const lightSheet = R"(
QGroupBox {
    border: 1px solid @frame; border-radius: 3px; margin-top: 8px; padding-top: 6px;
    background: @card;
}
QGroupBox::title {
    subcontrol-origin: margin; subcontrol-position: top left; left: 8px; padding: 0px 4px;
    border-left: 3px solid @accent; background: @window; color: @title;
}
QGroupBox::title:disabled { border-left-color: @disabledFrame; color: @disabledText; }
QGroupBox:disabled { border-color: @disabledFrame; }
QPushButton {
    border: 1px solid @frame; border-bottom: 2px solid @accent; border-radius: 2px;
    padding: 2px 6px; background: @button;
}
QPushButton:hover { background: @flatHover; border-color: @accent; }
QPushButton:pressed { background: @flatPressed; }
QPushButton:focus, QPushButton:default { border-color: @accent; }
QPushButton:disabled { border-color: @disabledFrame; background: @window; }
QHeaderView::section {
    border: none; border-right: 1px solid @frame; border-bottom: 2px solid @accent;
    padding: 2px 4px; background: @button; color: @title;
}
QHeaderView::section:disabled { border-bottom-color: @disabledFrame; color: @disabledText; }
)";

// Replaces every @name in `sheet` by its value. A name without a value stays as it is, so that
// Qt refuses the sheet with a warning rather than showing a half-coloured skin.
QString filledIn(const QString& sheet, const QHash<QString, QString>& values) {
    static const QRegularExpression name(QStringLiteral("@(\\w+)"));
    QString result;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& match : name.globalMatch(sheet)) {
        result += QStringView(sheet).sliced(done, match.capturedStart() - done);
        result += values.value(match.captured(1), match.captured(0));
        done = match.capturedEnd();
    }
    result += QStringView(sheet).sliced(done);
    return result;
}

QString styleSheetOf(const Skin& skin) {
    QHash<QString, QString> values = sheetValues(skin);
    const char* shaped = nullptr;
    switch (skin.shape) {
    case Shape::Kamri:
        values.insert("radius", "4px");
        shaped = kamriSheet;
        break;
    case Shape::Classico:
        values.insert("radius", "0px");
        shaped = classicoSheet;
        break;
    case Shape::Light:
        values.insert("radius", "2px");
        shaped = lightSheet;
        break;
    }
    return filledIn(QString::fromLatin1(commonSheet) + QString::fromLatin1(shaped), values);
}

// Password edits show one "*" per character in every skin, as the windows promise.
class StarPasswordStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The style the application started with: the platform's own look.
QString systemStyleName() {
    static const QString name = QApplication::style()->name();
    return name;
}

void applyToApplication(const QString& styleName, const QPalette& palette,
                        const QString& styleSheet) {
    QApplication::setStyle(new StarPasswordStyle(QStyleFactory::create(styleName)));
    QApplication::setPalette(palette);
    qApp->setStyleSheet(styleSheet);
}

} // namespace

// The style sheets' pictures live in this static library; its resources need registering once.
// (Outside any namespace, as Q_INIT_RESOURCE requires.)
static void registerSkinPictures() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(skins);
        return true;
    }();
    Q_UNUSED(registered);
}

QStringList skinNames() {
    QStringList names{systemLook};
    for (const Skin& skin : builtInSkins)
        names.append(QString::fromLatin1(skin.name));
    return names;
}

void applySkin(const QString& name) {
    registerSkinPictures();
    // Taken before the first skin replaces it.
    const QString systemStyle = systemStyleName();
    if (name == systemLook) {
        // An empty palette takes the style's and platform's own colours back.
        applyToApplication(systemStyle, QPalette(), QString());
        return;
    }
    for (const Skin& skin : builtInSkins) {
        if (name == QLatin1String(skin.name)) {
            applyToApplication(QStringLiteral("Fusion"), paletteOf(skin), styleSheetOf(skin));
            return;
        }
    }
    throw AppError(QStringLiteral("Style '%1' not found").arg(name));
}
