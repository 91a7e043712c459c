/*
 * Maps SDK login error codes to translated texts with a linear search over a fixed table.
 * QT_TRANSLATE_NOOP only marks the literals for extraction. The stored pointers are translated
 * when looked up, so the translation follows the language active at call time rather than at
 * startup.
 */
#include "device/LoginErrors.h"

#include "Vantry.h"

#include <QCoreApplication>

namespace quillon::device {

namespace {

// Each code carries two source texts. The context passed to translate must stay "LoginErrors", the
// same as in the markers, or the lookup returns the untranslated English.
struct LoginErrorEntry
{
    int code;
    const char *dialogText;
    const char *tabText;
};

// The dialog's box and the status cells share the codes; two tab texts drop the final stop.
constexpr LoginErrorEntry kLoginErrors[] = {
    {SDK_ERR_NETWORK, QT_TRANSLATE_NOOP("LoginErrors", "Network is error"),
     QT_TRANSLATE_NOOP("LoginErrors", "Network is error")},
    {SDK_ERR_BUSY, QT_TRANSLATE_NOOP("LoginErrors", "System is busying"),
     QT_TRANSLATE_NOOP("LoginErrors", "System is busying")},
    {SDK_ERR_TIMEOUT, QT_TRANSLATE_NOOP("LoginErrors", "Login timeout"),
     QT_TRANSLATE_NOOP("LoginErrors", "Login timeout")},
    {SDK_ERR_PASSWORD, QT_TRANSLATE_NOOP("LoginErrors", "Password is error"),
     QT_TRANSLATE_NOOP("LoginErrors", "Password is error")},
    {SDK_ERR_NO_USER, QT_TRANSLATE_NOOP("LoginErrors", "The user is not existed"),
     QT_TRANSLATE_NOOP("LoginErrors", "The user is not existed")},
    {SDK_ERR_USER_LOCKED, QT_TRANSLATE_NOOP("LoginErrors", "The user is locked"),
     QT_TRANSLATE_NOOP("LoginErrors", "The user is locked")},
    {SDK_ERR_USER_BLACKLISTED, QT_TRANSLATE_NOOP("LoginErrors", "The user is in blacklist"),
     QT_TRANSLATE_NOOP("LoginErrors", "The user is in blacklist")},
    {SDK_ERR_USER_LOGGED_IN, QT_TRANSLATE_NOOP("LoginErrors", "The user has logined."),
     QT_TRANSLATE_NOOP("LoginErrors", "The user has logined")},
    {SDK_ERR_DEVICE_NOT_FOUND, QT_TRANSLATE_NOOP("LoginErrors", "Cann't find the device."),
     QT_TRANSLATE_NOOP("LoginErrors", "Cann't find the device")},
};

constexpr const char *kUnknownError = QT_TRANSLATE_NOOP("LoginErrors", "Unknow Error");

} // namespace

QString loginErrorText(int errorCode, LoginTextForm form)
{
    for (const LoginErrorEntry &entry : kLoginErrors) {
        // Dialog picks dialogText and any other form picks tabText. For example,
        // SDK_ERR_USER_LOGGED_IN in the Tab form gives "The user has logined" with no final stop.
        if (entry.code == errorCode)
            return QCoreApplication::translate("LoginErrors",
                                               form == LoginTextForm::Dialog ? entry.dialogText : entry.tabText);
    }
    // Any code not in the table, including 0, gives this text.
    return QCoreApplication::translate("LoginErrors", kUnknownError);
}

} // namespace quillon::device
