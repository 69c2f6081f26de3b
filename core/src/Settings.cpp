#include "Settings.h"

#include "Errors.h"
#include "IniFile.h"
#include "PasswordCoding.h"

namespace {

const QString SetupSection = QStringLiteral("Setup");
const QString IPKey = QStringLiteral("IP");
const QString UserKey = QStringLiteral("User");
const QString PasswordKey = QStringLiteral("Password");
const QString SkinIndexKey = QStringLiteral("SkinIndex");

// Refuses a value that would not come back as typed, naming the field as the administration
// window labels it; `why` is empty when the value comes back whole.
void refuseUnlessReadBack(const QString& field, const QString& why) {
    if (!why.isEmpty())
        throw SettingsError(QStringLiteral("%1无法保存：%2。设置文件没有改动。").arg(field, why));
}

QString passwordProblem(const QString& password, const QString& coded) {
    if (HexToText(coded) != password)
        return QStringLiteral("含有无法保存的字符");
    if (!IniFile::readBackProblem(coded).isEmpty())
        return QStringLiteral("太长（编码后超过 %1 个字符）").arg(IniFile::MaxValueLength);
    return {};
}

} // namespace

void readStoredSettings(const IniFile& file, StoredSettings& settings) {
    // Step by step, so that a password that cannot be decoded leaves address and login read
    // and the password and skin index at their defaults.
    const StoredSettings defaults;
    settings = defaults;
    const IniValues values = file.read();
    settings.serverIP = values.readString(SetupSection, IPKey, defaults.serverIP);
    settings.loginUser = values.readString(SetupSection, UserKey, defaults.loginUser);
    settings.loginPassword = HexToText(values.readString(SetupSection, PasswordKey, QString()));
    settings.skinIndex = values.readInteger(SetupSection, SkinIndexKey, defaults.skinIndex);
}

void writeConnectionSettings(IniFile& file, const QString& serverIP, const QString& loginUser,
                             const QString& loginPassword) {
    const QString coded = TextToHex(loginPassword);
    refuseUnlessReadBack(QStringLiteral("服务器IP"), IniFile::readBackProblem(serverIP));
    refuseUnlessReadBack(QStringLiteral("用户名"), IniFile::readBackProblem(loginUser));
    refuseUnlessReadBack(QStringLiteral("密码"), passwordProblem(loginPassword, coded));
    file.writeString(SetupSection, IPKey, serverIP);
    file.writeString(SetupSection, UserKey, loginUser);
    file.writeString(SetupSection, PasswordKey, coded);
}

void writeSkinIndex(IniFile& file, int skinIndex) {
    file.writeInteger(SetupSection, SkinIndexKey, skinIndex);
}
