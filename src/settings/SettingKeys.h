#pragma once
// The keys of the program's settings store (platform::settings(), section "Settings"), each
// named here with the form its value is stored in and its default: what a key reads as
// while it is missing, or when its value does not read as its form. Code anywhere reads
// and writes a key by its name here, never by the key's text.

#include <QString>
#include <QStringList>

#include <array>

namespace settings {

// How a value is stored.
enum class Form {
    Option, // an option button: "True" or "False" (any case, blanks around ignored)
    Check,  // a check box: "1" or "0" (blanks around ignored)
    Text,   // a text, as it stands
    Twips,  // a window coordinate in twips: a number with "." as its decimal point, kept
            // in single precision
};

struct Key {
    const char* name;
    Form form;
    const char* defaultValue;

    QString text() const { return QString::fromLatin1(name); }
};

inline constexpr Key TADir{"TA Dir", Form::Text, ""}; // the game folder, no trailing separator
inline constexpr Key HPIViewPath{"HPIView Path", Form::Text, ""};
// Written "True" or "False"; on only while it reads exactly "True".
inline constexpr Key DebugMode{"Debug Mode", Form::Text, ""};

// Keys the settings save does not write: the code that uses them keeps them, or the user
// sets them in the file.
inline constexpr Key Precache{"Precache", Form::Text, ""};      // "Yes", "No", or not asked yet
inline constexpr Key Executions{"Executions", Form::Text, "0"}; // how many starts so far
inline constexpr Key FirstRun{"FirstRun", Form::Text, "Yes"};   // "No" once the first-start notice was shown
// The address an edit comment names.
inline constexpr Key WebPage{"Web Page", Form::Text, "http://www.gildfern.example/vrnh/"};
// The host the update check asks.
inline constexpr Key UpdateServer{"UpdateServer", Form::Text, "update.varnholt.invalid"};
// Each version offers its history once: the key is the version's own label (VersionLabel),
// and reads "OK" once the history was offered.
inline QString HistoryOfferedKey(const QString& versionLabel) { return versionLabel; }

// The options of the Preferences window.
inline constexpr Key IsVersion30Plus{"IsVersion30+", Form::Option, "True"};
inline constexpr Key IsVersion30Minus{"IsVersion30-", Form::Option, "False"};
inline constexpr Key EditCavedogUnits{"Edit Cavedog Units", Form::Check, "0"};
inline constexpr Key EnableFixing{"Enable Fixing", Form::Check, "1"};
inline constexpr Key WriteCommentOldID{"Write comment old ID", Form::Check, "1"};
inline constexpr Key MakeBackups{"Make Backups", Form::Check, "1"};
inline constexpr Key ShowFixedBoxYes{"Show Fixed Box (yes)", Form::Option, "True"};
inline constexpr Key ShowFixedBoxNo{"Show Fixed Box (no)", Form::Option, "False"};
inline constexpr Key SkipBYWarning{"Skip BY Warning", Form::Check, "0"};
inline constexpr Key SoundsNo{"Sounds NO", Form::Option, "False"};
inline constexpr Key SoundsYes{"Sounds YES", Form::Option, "True"};
inline constexpr Key AdvancedHPIFunctions{"Advanced HPI Functions", Form::Check, "0"};
inline constexpr Key NoMiniProgressBar{"No Mini Progress Bar", Form::Check, "0"};
inline constexpr Key DisablePurgeLog{"Disable purge.log", Form::Check, "0"};
inline constexpr Key DisplayPictures{"Display Pictures", Form::Check, "1"};
inline constexpr Key ProxyPort{"Proxy Port", Form::Text, ""};
inline constexpr Key UseProxy{"Use Proxy", Form::Check, "0"};
inline constexpr Key ProxyServer{"Proxy Server", Form::Text, ""};
inline constexpr Key NoHistory{"No History", Form::Check, "0"};

// The main window's place and size.
inline constexpr Key WindowX{"Window X", Form::Twips, "1035"};
inline constexpr Key WindowY{"Window Y", Form::Twips, "1155"};
inline constexpr Key WindowWidth{"Window Width", Form::Twips, "10815"};
inline constexpr Key WindowHeight{"Window Height", Form::Twips, "6825"};

// Every key a save of the settings writes, in the order it writes them.
inline constexpr std::array<const Key*, 26> SaveOrder = {
    &TADir,
    &HPIViewPath,
    &IsVersion30Plus,
    &IsVersion30Minus,
    &EditCavedogUnits,
    &EnableFixing,
    &WriteCommentOldID,
    &MakeBackups,
    &DebugMode,
    &ShowFixedBoxYes,
    &ShowFixedBoxNo,
    &SkipBYWarning,
    &SoundsNo,
    &SoundsYes,
    &AdvancedHPIFunctions,
    &NoMiniProgressBar,
    &DisablePurgeLog,
    &DisplayPictures,
    &WindowX,
    &WindowY,
    &WindowWidth,
    &WindowHeight,
    &UseProxy,
    &ProxyServer,
    &ProxyPort,
    &NoHistory,
};

// ---- values, read and written in their forms -------------------------------------------

// The stored text of the key, or its default while it is missing.
QString readText(const Key& key);
// The stored text of the key, or fallback while it is missing.
QString readText(const Key& key, const QString& fallback);
// An Option or Check key: the stored value, or the default when it is missing or does not
// read as the key's form.
bool readSwitch(const Key& key);
// An Option or Check key's default.
bool defaultSwitch(const Key& key);
// A Twips key: the stored number, or the default when it is missing or is not a finite
// number.
double readTwips(const Key& key);

void writeText(const Key& key, const QString& value);
// An Option key as "True"/"False", a Check key as "1"/"0".
void writeSwitch(const Key& key, bool on);
// The shortest text that reads back as the same single-precision number.
void writeTwips(const Key& key, double value);

} // namespace settings
