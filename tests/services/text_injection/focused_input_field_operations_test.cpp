#include "platform/fake/fake_accessibility.h"
#include "services/text_injection/focused_input_field_operations.h"
#include "services/text_injection/focused_input_insertion_error.h"
#include "tests/services/text_injection/insertion_printers.h"
#include "tests/services/text_injection/scripted_text_field.h"

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using Operations = FocusedInputFieldOperations;
using testing::ScriptedTextField;

TEST(FocusedInputFieldOperationsTest, PasteIsVerifiedOnlyWithTheCaretRightAfterTheText) {
    auto field = std::make_shared<ScriptedTextField>(QString(), AccessibilityRange{0, 0});
    const FocusedInputContext before{field, QString(), {0, 0}};
    field->set(QStringLiteral("abc"), {3, 0});
    EXPECT_TRUE(Operations::verifyPasteInserted(QStringLiteral("abc"), before));
    field->set(QStringLiteral("abc"), {0, 3});
    EXPECT_FALSE(Operations::verifyPasteInserted(QStringLiteral("abc"), before));
    field->set(QStringLiteral("abcd"), {3, 0});
    EXPECT_FALSE(Operations::verifyPasteInserted(QStringLiteral("abc"), before));
    // The caret counts UTF-16 units.
    field->set(QStringLiteral("😀"), {2, 0});
    EXPECT_TRUE(Operations::verifyPasteInserted(QStringLiteral("😀"), before));
    field->setReadable(false);
    EXPECT_THROW(Operations::verifyPasteInserted(QStringLiteral("😀"), before),
                 FocusedInputInsertionError);
}

TEST(FocusedInputFieldOperationsTest, AFieldThatReadAsItsDrawnHintIsVerifiedHoldingTheTextAlone) {
    // A chat box read while empty gave the hint it draws, caret at either
    // end of it; pasted into, it holds the dictated text and nothing else.
    auto field = std::make_shared<ScriptedTextField>(QString(), AccessibilityRange{0, 0});
    field->setPastesOnly(true);
    const QString hint = QStringLiteral("输入消息…");
    for (const qint64 caret : {qint64(0), qint64(hint.size())}) {
        const FocusedInputContext empty{field, hint, {caret, 0}};
        field->set(QStringLiteral("你好"), {2, 0});
        EXPECT_EQ(Operations::pastedValue(QStringLiteral("你好"), empty), QStringLiteral("你好"));
        field->set(QStringLiteral("你好"), {0, 0});
        EXPECT_EQ(Operations::pastedValue(QStringLiteral("你好"), empty), std::nullopt);
        field->set(QStringLiteral("你好好"), {2, 0});
        EXPECT_EQ(Operations::pastedValue(QStringLiteral("你好"), empty), std::nullopt);
    }
}

TEST(FocusedInputFieldOperationsTest, AFieldLeftHoldingTheTextAloneIsVerifiedOnlyWhereAHintWasAll) {
    // The user's own words, gone under the paste, are no hint: neither a
    // desktop program's text, nor a browser editor's longer or many-line
    // text.
    auto field = std::make_shared<ScriptedTextField>(QString(), AccessibilityRange{0, 0});
    const auto textAlone = [&](const QString &before) {
        field->set(QStringLiteral("你好"), {2, 0});
        return Operations::pastedValue(QStringLiteral("你好"), {field, before, {0, 0}});
    };
    EXPECT_EQ(textAlone(QStringLiteral("明天上午开会")), std::nullopt);
    field->setPastesOnly(true);
    EXPECT_EQ(textAlone(QStringLiteral("明天上午开会")), QStringLiteral("你好"));
    EXPECT_EQ(textAlone(QStringLiteral("写点什么…\n")), QStringLiteral("你好"));
    EXPECT_EQ(textAlone(QStringLiteral("第一行\n第二行")), std::nullopt);
    EXPECT_EQ(textAlone(QString(Operations::hintLengthLimit + 1, u'字')), std::nullopt);
}

TEST(FocusedInputFieldOperationsTest, ALineBreakTheEditorDropsOrKeepsAtTheEndIsNoDifference) {
    auto field = std::make_shared<ScriptedTextField>(QString(), AccessibilityRange{0, 0});
    const QString text = QStringLiteral("今天下午3点开会。");
    // The trailing <br> gone once text follows it.
    const FocusedInputContext closed{field, QStringLiteral("你好\n明天见\n"), {7, 0}};
    field->set(QStringLiteral("你好\n明天见\n") + text, {7 + text.size(), 0});
    EXPECT_EQ(Operations::pastedValue(text, closed), field->value());
    // The same with the caret after that break, as Chromium puts it.
    const FocusedInputContext after{field, QStringLiteral("你好\n明天见\n\n"), {8, 0}};
    EXPECT_EQ(Operations::pastedValue(text, after), field->value());
    // A one-line box keeping the <br> it ends in.
    const FocusedInputContext open{field, QString(), {0, 0}};
    field->set(text + QStringLiteral("\n"), {text.size(), 0});
    EXPECT_EQ(Operations::pastedValue(text, open), field->value());
    // Two breaks, or a break anywhere else, are a difference.
    field->set(text + QStringLiteral("\n\n"), {text.size(), 0});
    EXPECT_EQ(Operations::pastedValue(text, open), std::nullopt);
    field->set(QStringLiteral("\n") + text, {text.size() + 1, 0});
    EXPECT_EQ(Operations::pastedValue(text, open), std::nullopt);
    EXPECT_FALSE(Operations::sameButForFinalBreak(QStringLiteral("ab"), QStringLiteral("a\n")));
}

// Firefox reads an empty text area as one U+FFFC, and editors keep a
// U+FEFF or U+200B where the caret may stand: none of them is the user's
// text, before the paste or after it, and none moves the caret.
TEST(FocusedInputFieldOperationsTest, CharactersThatStandForNoTextAreLeftOutOfTheComparison) {
    struct Case {
        QString before;
        qint64 caret;
        QString after;
        qint64 caretAfter;
        bool shows;
        bool pasted;
    };
    const QString text = QStringLiteral("明天上午10点评审代码。");
    const qint64 n = text.size();
    const QString ffc(QChar(0xFFFC)), bom(QChar(0xFEFF)), zws(QChar(0x200B));
    const QList<Case> cases = {
        {ffc, 0, text, n, true, true},
        {ffc, 1, text, n, true, true},
        {ffc, 0, text + ffc, n, true, true},
        {bom, 1, text, n, true, true},
        {QStringLiteral("备注："), 3, QStringLiteral("备注：") + zws + text, 4 + n, true, true},
        {QStringLiteral("备注：") + bom, 3, QStringLiteral("备注：") + text + bom, 3 + n, true,
         true},
        // Still the caret right after the text, and the text whole.
        {ffc, 0, text, 0, true, false},
        {ffc, 0, text.left(6), 6, false, false},
        {ffc, 0, text + text, 2 * n, false, false},
    };
    auto field = std::make_shared<ScriptedTextField>(QString(), AccessibilityRange{0, 0});
    for (const Case &c : cases) {
        const FocusedInputContext before{field, c.before, {c.caret, 0}};
        field->set(c.after, {c.caretAfter, 0});
        EXPECT_EQ(Operations::pastedValue(text, before).has_value(), c.pasted)
            << c.before.toStdString() << " -> " << c.after.toStdString();
        EXPECT_EQ(Operations::mayShowPaste(c.after, text, before), c.shows)
            << c.after.toStdString();
    }
    // A field that lost its stand-in character and took nothing else is
    // unchanged; one that took anything is not.
    using Kind = PostPasteObservationState::Kind;
    EXPECT_EQ(Operations::postPasteObservationState(ffc, QString()).kind, Kind::unchanged);
    EXPECT_EQ(
        Operations::postPasteObservationState(QStringLiteral("ab"), zws + QStringLiteral("ab"))
            .kind,
        Kind::unchanged);
    EXPECT_EQ(Operations::postPasteObservationState(ffc, text).kind, Kind::changed);
}

// A paste is whole where the field holds the dictation once more than it
// did beside the stretch the paste replaced: a field that already held the
// same words and kept only part of the paste holds no more of it.
TEST(FocusedInputFieldOperationsTest, AFieldHoldsThePasteOnlyWhereTheDictationWasAdded) {
    auto field = std::make_shared<ScriptedTextField>(QString(), AccessibilityRange{0, 0});
    const QString said = QStringLiteral("明天");
    const FocusedInputContext caret{field, QStringLiteral("会议：明天。备注："), {9, 0}};
    EXPECT_TRUE(Operations::holdsPaste(QStringLiteral("会议：明天。备注：明天"), said, caret));
    EXPECT_FALSE(Operations::holdsPaste(QStringLiteral("会议：明天。备注：明"), said, caret));
    // A page that reshaped what stood around the text still holds it.
    EXPECT_TRUE(Operations::holdsPaste(QStringLiteral("会议：明天。\n备注：明天"), said, caret));
    // What the selection held is gone under the paste.
    const FocusedInputContext selected{field, QStringLiteral("明天见"), {0, 3}};
    EXPECT_TRUE(Operations::holdsPaste(said, said, selected));
    // The stand-in characters of an editor split no words.
    const FocusedInputContext empty{field, QString(QChar(0xFFFC)), {0, 0}};
    EXPECT_TRUE(Operations::holdsPaste(QStringLiteral("明\u200B天"), said, empty));
    // A line break at the end the browser drops is no part left out.
    EXPECT_TRUE(Operations::holdsPaste(said, said + QStringLiteral("\n"), empty));
}

// A paste at the caret or over a selection takes nothing out before or
// after it: a read that lost text there shows no field the paste left.
TEST(FocusedInputFieldOperationsTest, AReadKeepsTheTextAroundThePasteOnlyWhereNothingThereWasLost) {
    auto field = std::make_shared<ScriptedTextField>(QString(), AccessibilityRange{0, 0});
    const FocusedInputContext middle{field, QStringLiteral("第一段。\n第二段。"), {5, 0}};
    EXPECT_TRUE(Operations::keepsTextAround(QStringLiteral("第一段。\n你第二段。"), middle));
    EXPECT_TRUE(Operations::keepsTextAround(QStringLiteral("第一段。\n第二段。"), middle));
    EXPECT_FALSE(Operations::keepsTextAround(QStringLiteral("第一段。"), middle));
    EXPECT_FALSE(Operations::keepsTextAround(QStringLiteral("第二段。"), middle));
    // Text before and after kept but overlapping is text lost.
    EXPECT_FALSE(Operations::keepsTextAround(QStringLiteral("第一段。\n段。"), middle));
    // What the selection held goes under the paste.
    const FocusedInputContext selected{field, QStringLiteral("会议明天见"), {2, 2}};
    EXPECT_TRUE(Operations::keepsTextAround(QStringLiteral("会议后天见"), selected));
    EXPECT_FALSE(Operations::keepsTextAround(QStringLiteral("会议后天"), selected));
    // The stand-in characters and a break a browser drops at the very end
    // are no text lost.
    const FocusedInputContext empty{field, QString(QChar(0xFFFC)), {1, 0}};
    EXPECT_TRUE(Operations::keepsTextAround(QStringLiteral("明"), empty));
    const FocusedInputContext afterBreak{field, QStringLiteral("会议：\n"), {4, 0}};
    EXPECT_TRUE(Operations::keepsTextAround(QStringLiteral("会议：明"), afterBreak));
    EXPECT_FALSE(Operations::keepsTextAround(QStringLiteral("会议明"), afterBreak));
    // A selection that does not fit the text tells nothing.
    const FocusedInputContext unfit{field, QStringLiteral("会议"), {5, 0}};
    EXPECT_TRUE(Operations::keepsTextAround(QString(), unfit));
}

TEST(FocusedInputFieldOperationsTest, OnlyAFittingSelectionOfAnEditableFieldIsWritten) {
    using Outcome = Operations::DirectWrite::Outcome;
    auto field =
        std::make_shared<ScriptedTextField>(QStringLiteral("a😀b"), AccessibilityRange{1, 2});
    const FocusedInputContext beyond{field, QStringLiteral("a😀b"), {3, 5}};
    EXPECT_EQ(Operations::expectedValue(QStringLiteral("x"), beyond), QStringLiteral("a😀b"));
    EXPECT_EQ(Operations::writeValue(QStringLiteral("x"), beyond).outcome, Outcome::refused);
    const FocusedInputContext split{field, QStringLiteral("a😀b"), {2, 0}};
    EXPECT_EQ(Operations::writeValue(QStringLiteral("x"), split).outcome, Outcome::refused);
    Operations::placeCaretAfter(QStringLiteral("x"), split);
    EXPECT_EQ(field->selection(), (AccessibilityRange{1, 2}));
    const FocusedInputContext emoji{field, QStringLiteral("a😀b"), {1, 2}};
    field->setEditable(false);
    EXPECT_EQ(Operations::writeValue(QStringLiteral("你好"), emoji).outcome, Outcome::notEditable);
    EXPECT_EQ(field->valueWriteAttempts(), 0);

    // A fitting selection is replaced, and the caret goes after the text.
    field->setEditable(true);
    const Operations::DirectWrite write = Operations::writeValue(QStringLiteral("你好"), emoji);
    EXPECT_EQ(write.outcome, Outcome::sent);
    EXPECT_EQ(write.value, QStringLiteral("a你好b"));
    EXPECT_EQ(field->value(), QStringLiteral("a你好b"));
    Operations::placeCaretAfter(QStringLiteral("你好"), emoji);
    EXPECT_EQ(field->selection(), (AccessibilityRange{3, 0}));
    // A write answered with an error was sent all the same: what it asked
    // for is known, to read back.
    field->refuseValueWrites(1);
    const Operations::DirectWrite unanswered =
        Operations::writeValue(QStringLiteral("!"), {field, QStringLiteral("a你好b"), {4, 0}});
    EXPECT_EQ(unanswered.outcome, Outcome::unanswered);
    EXPECT_EQ(unanswered.value, QStringLiteral("a你好b!"));
}

TEST(FocusedInputFieldOperationsTest, ReplacedElementIsStoodInForOnlyByOneOfTheSameProcess) {
    FakeAccessibilityClient client;
    auto gone =
        std::make_shared<ScriptedTextField>(QStringLiteral("old"), AccessibilityRange{3, 0});
    gone->setReadable(false);
    auto rebuilt =
        std::make_shared<ScriptedTextField>(QStringLiteral("rebuilt"), AccessibilityRange{0, 0});
    auto app = FakeAccessibilityElement::create(QStringLiteral("app"));
    app->set(ax::focusedUIElement, AccessibilityElementRef(rebuilt));
    client.setApplication(42, app);

    EXPECT_EQ(Operations::observedStringValue(client, *gone, 42), QStringLiteral("rebuilt"));
    EXPECT_FALSE(Operations::observedStringValue(client, *gone, std::nullopt));
    rebuilt->setProcessIdentifier(7);
    EXPECT_FALSE(Operations::observedStringValue(client, *gone, 42));

    // Without the application's focus, the desktop's focus is asked.
    app->remove(ax::focusedUIElement);
    client.systemWide()->set(ax::focusedUIElement, AccessibilityElementRef(rebuilt));
    EXPECT_EQ(Operations::observedStringValue(client, *gone, 7), QStringLiteral("rebuilt"));
    rebuilt->setProcessIdentifier(0);
    EXPECT_FALSE(Operations::processIdentifier(*rebuilt));
}

} // namespace
} // namespace tovalit
