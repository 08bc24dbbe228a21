/*
 * Checks how DesktopEntryIndex, built over a user folder and then a system folder with a locale,
 * maps a window's two class strings to an application's desktop entry. Each test writes .desktop
 * files into temporary folders, builds the index, and checks the id and localized name that
 * entryForWindowClass returns, covering user overrides, later file changes and entries that
 * declare the same class.
 */
#include "platform/linux/desktop_entry_index.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

void writeEntry(const QString &path, const QByteArray &content) {
    // Parent folders are made first so that nested paths such as vendor/tool.desktop can be
    // written; a failed open ends only this helper, not the test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Both folders are removed when each test ends; every test lists user before system.
class DesktopEntryIndexTest : public ::testing::Test {
protected:
    QTemporaryDir user;
    QTemporaryDir system;
};

TEST_F(DesktopEntryIndexTest, WindowClassFindsTheEntryByDeclaredClassIdOrLastIdPart) {
    writeEntry(system.filePath("vireo-browser.desktop"),
               "[Desktop Entry]\nType=Application\nName=Vireo Browser\nName[zh_CN]=维瑞浏览器\n"
               "StartupWMClass=Vireo-browser\n[Desktop Action new]\nName=New Window\n");
    writeEntry(system.filePath("org.kde.kate.desktop"),
               "[Desktop Entry]\nType=Application\nName=Kate\nName[zh]=Kate 编辑器\n");
    writeEntry(system.filePath("gedit.desktop"), "[Desktop Entry]\nType=Application\nName=Text\n");
    writeEntry(system.filePath("vendor/tool.desktop"),
               "[Desktop Entry]\nType=Application\nName=Tool\n");
    writeEntry(system.filePath("link.desktop"), "[Desktop Entry]\nType=Link\nName=Link\n");
    DesktopEntryIndex index({user.path(), system.path()}, QStringLiteral("zh_CN"));

    auto browser = index.entryForWindowClass("vireo-browser", "Vireo-browser");
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->id, QStringLiteral("vireo-browser"));
    // Name[zh_CN] is chosen over the plain Name for the zh_CN locale.
    EXPECT_EQ(browser->name, QStringLiteral("维瑞浏览器"));
    auto kate = index.entryForWindowClass("kate", "kate");
    ASSERT_TRUE(kate);
    // Found through "kate", the last dot-separated part of org.kde.kate.
    EXPECT_EQ(kate->id, QStringLiteral("org.kde.kate"));
    // With no Name[zh_CN] key, the Name[zh] key for the language alone is used.
    EXPECT_EQ(kate->name, QStringLiteral("Kate 编辑器"));
    EXPECT_EQ(index.entryForWindowClass("gedit", "Gedit")->name, QStringLiteral("Text"));
    // A file in a subfolder gets the id vendor-tool, and here only the second class string names
    // it.
    EXPECT_EQ(index.entryForWindowClass("", "vendor-tool")->id, QStringLiteral("vendor-tool"));
    // An entry of Type=Link is never returned.
    EXPECT_EQ(index.entryForWindowClass("link", "Link"), std::nullopt);
    EXPECT_EQ(index.entryForWindowClass("xterm", "XTerm"), std::nullopt);

    // The user's own entry of the same id wins, and changes are picked up.
    writeEntry(user.filePath("gedit.desktop"), "[Desktop Entry]\nType=Application\nName=Mine\n");
    // The user's file is written after the index was built and still wins over the system entry of
    // the same id.
    EXPECT_EQ(index.entryForWindowClass("gedit", "Gedit")->name, QStringLiteral("Mine"));
}

TEST_F(DesktopEntryIndexTest, OfEntriesDeclaringOneClassTheOneNamedAfterItWins) {
    // Debian's Emacs ships its client's entry with the editor's class; the
    // window is the editor's, whichever entry is found first.
    const QByteArray client = "[Desktop Entry]\nType=Application\nName=Emacs (Client)\n"
                              "StartupWMClass=Emacs\n";
    const QByteArray editor = "[Desktop Entry]\nType=Application\nName=Emacs\n"
                              "StartupWMClass=Emacs\n";
    writeEntry(user.filePath("emacsclient.desktop"), client);
    writeEntry(system.filePath("emacs.desktop"), editor);
    writeEntry(system.filePath("emacsclient-mail.desktop"), client);
    writeEntry(system.filePath("org.example.Viewer.desktop"),
               "[Desktop Entry]\nType=Application\nName=Viewer\nStartupWMClass=viewer\n");
    writeEntry(user.filePath("viewer-launcher.desktop"),
               "[Desktop Entry]\nType=Application\nName=Viewer Launcher\nStartupWMClass=viewer\n");
    writeEntry(system.filePath("only-launcher.desktop"),
               "[Desktop Entry]\nType=Application\nName=Only\nStartupWMClass=Lone\n");
    DesktopEntryIndex index({user.path(), system.path()}, QStringLiteral("zh_CN"));

    // Three entries declare Emacs, one of them in the user folder; the one whose id equals the
    // class wins.
    EXPECT_EQ(index.entryForWindowClass("emacs", "Emacs")->name, QStringLiteral("Emacs"));
    // The id's last part matching the class beats the user's launcher that declares the same
    // class.
    EXPECT_EQ(index.entryForWindowClass("viewer", "viewer")->id,
              QStringLiteral("org.example.Viewer"));
    // A sole declarer wins even though its id does not match the class.
    EXPECT_EQ(index.entryForWindowClass("lone", "Lone")->id, QStringLiteral("only-launcher"));
}

} // namespace
} // namespace tovalit
