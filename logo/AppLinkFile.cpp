/*
 * Decides whether a logo package carries the app download link file and produces that file.
 * appLinkGoesIn requires both an operator request and a device whose build date passes
 * buildDateSupportsAppLink; appLinkFileText renders the fields as a jsoncpp object through the
 * styled writer, and makeAppLinkFile writes those bytes out.
 */
#include "logo/AppLinkFile.h"
#include "platform/FileChecks.h"

#include <json/json.h>

#include <cstdio>

namespace quillon::logo {

bool buildDateSupportsAppLink(int year, int month, int day)
{
    char date[32];
    // Fixed-width zero-padded digits make text order match date order: 2020, 1, 13 gives
    // "20200113", equal to the first date and so accepted, while 2019, 12, 31 gives "20191231",
    // which sorts below it.
    std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
    return QByteArray(date) >= QByteArray(kAppLinkFirstBuildDate);
}

bool appLinkRequested(const AppLinkFields &fields)
{
    return !fields.android.isEmpty() || (!fields.ios.isEmpty() && fields.iosShown);
}

bool appLinkGoesIn(const AppLinkFields &fields, bool deviceSupportsAppLink)
{
    return appLinkRequested(fields) && deviceSupportsAppLink;
}

QByteArray appLinkFileText(const AppLinkFields &fields)
{
    Json::Value root(Json::objectValue);
    // AndroidEnable is true even without a link; only the link keys depend on the fields.
    root["AndroidEnable"] = true;
    if (!fields.android.isEmpty())
        root["AndroidLink"] = fields.android.toLocal8Bit().toStdString();
    root["IOSEnable"] = fields.iosShown;
    if (!fields.ios.isEmpty() && fields.iosShown)
        root["IOSLink"] = (QByteArray(kIosLinkPrefix) + fields.ios.toLocal8Bit()).toStdString();
    root["OtherEnable"] = false;
    root["SNEnable"] = true;
    // The devices read the styled writer's layout; newer writers indent differently.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    const std::string text = writer.write(root);
#pragma GCC diagnostic pop
    return QByteArray::fromStdString(text);
}

int makeAppLinkFile(const QString &strFileName, const AppLinkFields &fields)
{
    const QByteArray text = appLinkFileText(fields);
    // writeOutputFile's success becomes 1 and its failure -1.
    return platform::writeOutputFile(strFileName, text) ? 1 : -1;
}

} // namespace quillon::logo
