// The quiz's own texts as the CP866 bytes it writes; each is shown decoded above it.
#pragma once

#include <string_view>

namespace quiz::texts {

// The contact line of the title screen and of every question screen.
inline constexpr std::string_view kContact = "quiz@example.org";
// The test loaded when the name prompt is answered with an empty line.
inline constexpr std::string_view kDefaultTest = "test";

// The title screen's start instruction.
// "просто нажми ENTER для начала теста"
inline constexpr std::string_view kStartPrompt =
    "\xAF\xE0\xAE\xE1\xE2\xAE \xAD\xA0\xA6\xAC\xA8 ENTER \xA4\xAB\xEF \xAD\xA0\xE7\xA0\xAB\xA0 "
    "\xE2\xA5\xE1\xE2\xA0";
// The title screen's way out; the three trailing blanks are part of it.
// "ДЛЯ ВЫХОДА >Q   "
inline constexpr std::string_view kQuitHint = "\x84\x8B\x9F \x82\x9B\x95\x8E\x84\x80 >Q   ";
// The prompt for the test name.
// "Имя файла по умолчанию >'test' либо введите новое>"
inline constexpr std::string_view kTestNamePrompt =
    "\x88\xAC\xEF \xE4\xA0\xA9\xAB\xA0 \xAF\xAE \xE3\xAC\xAE\xAB\xE7\xA0\xAD\xA8\xEE >'test' "
    "\xAB\xA8\xA1\xAE \xA2\xA2\xA5\xA4\xA8\xE2\xA5 \xAD\xAE\xA2\xAE\xA5>";
// The footer of a question screen.
// "выход>q"
inline constexpr std::string_view kQuitFooter = "\xA2\xEB\xE5\xAE\xA4>q";
// The instruction under the candidates.
// "НАЙДИ СООТВЕТСТВИЕ ТЕМЫ - нажми 1 или 2 или 3"
inline constexpr std::string_view kInstruction =
    "\x8D\x80\x89\x84\x88 \x91\x8E\x8E\x92\x82\x85\x92\x91\x92\x82\x88\x85 \x92\x85\x8C\x9B - "
    "\xAD\xA0\xA6\xAC\xA8 1 \xA8\xAB\xA8 2 \xA8\xAB\xA8 3";
// "всего вопросов>"
inline constexpr std::string_view kTotalLabel =
    "\xA2\xE1\xA5\xA3\xAE \xA2\xAE\xAF\xE0\xAE\xE1\xAE\xA2>";
// "осталось вопросов>"
inline constexpr std::string_view kLeftLabel =
    "\xAE\xE1\xE2\xA0\xAB\xAE\xE1\xEC \xA2\xAE\xAF\xE0\xAE\xE1\xAE\xA2>";
// "ожидается ответ!"
inline constexpr std::string_view kAwaiting =
    "\xAE\xA6\xA8\xA4\xA0\xA5\xE2\xE1\xEF \xAE\xE2\xA2\xA5\xE2!";
// "неправильных ответов>"
inline constexpr std::string_view kWrongLabel =
    "\xAD\xA5\xAF\xE0\xA0\xA2\xA8\xAB\xEC\xAD\xEB\xE5 \xAE\xE2\xA2\xA5\xE2\xAE\xA2>";
// 27 blanks follow: they also blank out the footer.
// "нажмите любую клавишу                           "
inline constexpr std::string_view kPressAnyKey =
    "\xAD\xA0\xA6\xAC\xA8\xE2\xA5 \xAB\xEE\xA1\xE3\xEE \xAA\xAB\xA0\xA2\xA8\xE8\xE3                "
    "           ";
// " правильный ответ > "
inline constexpr std::string_view kRightAnswerIs =
    " \xAF\xE0\xA0\xA2\xA8\xAB\xEC\xAD\xEB\xA9 \xAE\xE2\xA2\xA5\xE2 > ";
// Six trailing blanks.
// "НЕПРАВИЛЬНО      "
inline constexpr std::string_view kWrong = "\x8D\x85\x8F\x90\x80\x82\x88\x8B\x9C\x8D\x8E      ";
// "правильных ответов>"
inline constexpr std::string_view kRightLabel =
    "\xAF\xE0\xA0\xA2\xA8\xAB\xEC\xAD\xEB\xE5 \xAE\xE2\xA2\xA5\xE2\xAE\xA2>";
// "ПРАВИЛЬНО МОЛОДЕЦ"
inline constexpr std::string_view kPraise =
    "\x8F\x90\x80\x82\x88\x8B\x9C\x8D\x8E \x8C\x8E\x8B\x8E\x84\x85\x96";
// "ТЕСТ ОКОНЧЕН - нажмите любую клавишу"
inline constexpr std::string_view kTestOver =
    "\x92\x85\x91\x92 \x8E\x8A\x8E\x8D\x97\x85\x8D - \xAD\xA0\xA6\xAC\xA8\xE2\xA5 "
    "\xAB\xEE\xA1\xE3\xEE \xAA\xAB\xA0\xA2\xA8\xE8\xE3";
// The letters on the Q key of the Russian layout.
// "й"
inline constexpr std::string_view kQuitLowerRu = "\xA9";
// "Й"
inline constexpr std::string_view kQuitUpperRu = "\x89";
// The letter on the Z key of the Russian layout.
// "я"
inline constexpr std::string_view kAutoAnswerRu = "\xEF";

inline constexpr std::string_view kQuestionMark = ">";
inline constexpr std::string_view kLabel1 = "1>";
inline constexpr std::string_view kLabel2 = "2>";
inline constexpr std::string_view kLabel3 = "3>";

}  // namespace quiz::texts
