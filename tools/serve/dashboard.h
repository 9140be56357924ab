// The teacher's dashboard: its page made on the server from the class summaries (every learner's
// text escaped), its script and stylesheet, and the live feed's messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/serve/store/class_summary.h"

namespace serve {

enum class Language { kEnglish, kRussian };

// The language the browser prefers of the two, by Accept-Language (English when it says neither).
Language PreferredLanguage(std::string_view accept_language);

// Text made safe inside HTML elements and quoted attributes.
std::string EscapeHtml(std::string_view text);

// The whole dashboard page; `sections` is DashboardSections' output.
std::string DashboardPage(const std::string& sections, Language language);
// The part of the page the script reloads as answers arrive: a section per test with its table,
// its questions, its charts, its exports and its archive-and-clear form.
std::string DashboardSections(const std::vector<TestSummary>& tests, Language language);

std::string_view DashboardScript();
std::string_view DashboardStyle();

// The live feed: one answer as an event's JSON, and the state of every learner (at which
// question of which run, right and wrong so far) as the first event of a stream.
std::string AnswerEventJson(const results::AnswerRecord& record);
std::string LiveStateJson(const std::vector<StoredAnswer>& answers);

// The page a request for the dashboard without the token gets.
std::string NoTokenPage(Language language);

}  // namespace serve
