#pragma once

// The app download link file "AppDowloadLink.custom" (spelled so) at the top of the logo
// filesystem, and the rule that decides whether a package carries it.

#include <QByteArray>
#include <QString>

namespace quillon::logo {

// The App Store web address in front of the iOS text; the tab shows it as the caption
// before the iOS field, so the operator enters only the part after it.
inline constexpr char kIosLinkPrefix[] = "https://apps.apple.com/app/";
inline constexpr char kAppLinkFileName[] = "AppDowloadLink.custom";

// Devices accept the link file from this firmware build date on ("%04d%02d%02d", compared as text).
inline constexpr char kAppLinkFirstBuildDate[] = "20200113";

struct AppLinkFields
{
    QString android;       // as entered
    QString ios;           // as entered, without the prefix
    bool iosShown = false; // whether the iOS controls are shown on the tab
};

// True when the device's build date is on or after the first one that accepts the file.
bool buildDateSupportsAppLink(int year, int month, int day);

// The operator asked for a link: an Android link, or an iOS link while the iOS field is shown.
bool appLinkRequested(const AppLinkFields &fields);

// The file goes into the package only when asked for and the last device tested supports it.
bool appLinkGoesIn(const AppLinkFields &fields, bool deviceSupportsAppLink);

// The file's bytes: jsoncpp's styled form (sorted keys, three-space indentation, final line feed).
QByteArray appLinkFileText(const AppLinkFields &fields);

// Writes the file, replacing any earlier one. 1 written; -1 it could not be written.
int makeAppLinkFile(const QString &strFileName, const AppLinkFields &fields);

} // namespace quillon::logo
