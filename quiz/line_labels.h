// The program's line labels. A failure report names the line whose step was running: every step
// records its line's label before it runs, and a failure inside an operation that a step calls
// names the step's line. The quiz and the tools that re-enact its runs share these names.
#pragma once

namespace quiz::line {

// Program start and the title screen, every step.
inline constexpr int kTitle = 1;
// DrawQuestion.
inline constexpr int kDrawQuestion = 8;
// The test choice: the prompt and the whole load.
inline constexpr int kChooseTest = 60;
// The start of a run and a question's first steps, up to the candidates and the waiting notice.
inline constexpr int kAsk = 63;
// The answer wait, the judging and the wrong answer's sweep.
inline constexpr int kAnswer = 65;
// The rest of a question, the end of the question loop and the call of the results.
inline constexpr int kFeedback = 66;
// LocateQuestion up to the test whether the question lies beyond the first topic.
inline constexpr int kLocate = 70;
// LocateQuestion for a question beyond the first topic.
inline constexpr int kLocateBeyondFirstTopic = 80;
inline constexpr int kPickTopic = 90;
inline constexpr int kPickQuestion = 95;
// The candidates: the draw of the first other topic, of the second, and then the draw of their
// question number, the frame, the footer and the list.
inline constexpr int kFirstOtherTopic = 100;
inline constexpr int kSecondOtherTopic = 110;
inline constexpr int kChoices = 120;
// The results: the screen and the totals, then the wait for a key and the closing tone.
inline constexpr int kResults = 130;
inline constexpr int kResultsWait = 140;

}  // namespace quiz::line
