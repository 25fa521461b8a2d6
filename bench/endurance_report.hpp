#pragma once

// The endurance run's report: a row per minute as the run goes, then the
// summary and the goals, each judged PASS or FAIL. Pure: text from records.

#include <string>
#include <vector>

#include "endurance_records.hpp"

namespace varek::bench {

// What the run does, before its table.
std::string introduction(const endurancePlan& plan, int minutes, int pid, std::size_t keys,
                         std::size_t pressed);
std::string tableHeader();
std::string sampleRow(const char* label, const processSample& s, double load);
std::string minuteRow(const minuteRecord& m, const std::vector<pressRecord>& presses);

struct runRecord {
  benchClock::time_point origin;
  double seconds = 0;
  int keys = 0, pressedKeys = 0;
  int cycleMinutes = 5;      // the schedule repeats after these
  processSample start, end;  // the 1-minute figures are those of minutes[0]
  std::vector<minuteRecord> minutes;
  std::vector<pressRecord> presses;
  std::vector<absenceRecord> absences;
  int launches = 0;
  std::vector<std::string> launchLines;  // as the stand-in recorded them
  std::size_t offlineTitlesWhileUp = 0;
  std::size_t marksWithoutPress = 0;
  std::vector<std::string> pluginErrors;  // its standard error, line by line
  double driverCpuSeconds = 0;
  long driverPeakKb = 0;
  std::string loadAtStart, loadAtEnd;
};

struct goal {
  bool judged = true;  // false when the run was too short to say
  bool pass = true;
  std::string text;
};

// Resident memory within 5 % of its figure at the end of the first cycle;
// descriptors flat; every press marked, and no mark without a press; titles
// back within 2 s of each return.
std::vector<goal> judge(const runRecord& run);

std::string summary(const runRecord& run);
std::string goalLines(const std::vector<goal>& goals);

}  // namespace varek::bench
