#pragma once

#include "platform/fake/in_memory_defaults_store.h"
#include "platform/fake/in_memory_secret_store.h"
#include "platform/linux/linux_insertion_platform.h"
#include "platform/linux/linux_interaction_platform.h"
#include "services/permissions/remote_desktop_keyboard_access.h"
#include "services/settings/app_configuration_store.h"
#include "services/text_injection/focused_input_insertion_service.h"
#include "tests/support/capture_log.h"
#include "tests/support/desktop_program.h"
#include "tests/support/session_keyboard.h"
#include "tests/support/wayland_clipboard_client.h"
#include "tests/support/x_clipboard_client.h"

#include <gtest/gtest.h>
#include <memory>

namespace tovalit::testing {

// A program native in a Wayland session, as its users have it on KDE
// Plasma and on GNOME (scripts/test runs these tests in each desktop's
// session): no key sent through the X server reaches it, so Tovalit's keys
// go out on the keyboard the desktop lends (KDE's portal lends it at once,
// GNOME's asks the user, who agrees), and the user's own keys come from
// the compositor's keyboard. The user's clipboard is the session's own.
class WaylandProgramTest : public WithDiagnosticsLog {
protected:
    void SetUp() override;
    void TearDown() override;

    // Tovalit asks the desktop for its keyboard before the program starts,
    // as its first recording would; GNOME's window asks the user, who
    // agrees.
    void lendTheKeyboard();

    // The user copies in a native window: on KDE the session's clipboard
    // is read and set through data control, GNOME's compositor offers
    // none and carries the X server's clipboard across.
    void userCopies(const QString &text);
    static std::optional<QString> sessionClipboard();
    // Otherwise what it holds, and the log of what became of it.
    ::testing::AssertionResult clipboardComesToHold(const QString &text,
                                                    const char *description) const;

    // The dictation as the application delivers it with the desktop's
    // keyboard lent: the text goes on the clipboard while the user's
    // shortcut is still being let go, then into the focused program.
    InsertionResult deliver(const QString &text, const ActiveInteractionContext &context);

    // Every key Tovalit pressed, as the log names them.
    QStringList keysSent() { return logLines(QStringLiteral("insert.keys")); }

    AppConfigurationStore::Environment environment;
    InMemoryDefaultsStore defaults;
    AppConfigurationStore store{defaults, environment};
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<RemoteDesktopKeyboardAccess> keyboardAccess;
    InteractionPlatform interaction = makeLinuxInteractionPlatform();
    InsertionPlatform insertion = makeLinuxInsertionPlatform();
    FocusedFieldReader fields{interaction.accessibility};
    std::unique_ptr<SessionKeyboard> userKeys;
    std::unique_ptr<WaylandClipboardClient> waylandOwner;
    std::unique_ptr<XClipboardClient> xOwner;
    std::unique_ptr<FocusedInputInsertionService> service;
};

} // namespace tovalit::testing
