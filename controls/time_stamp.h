// Date and file time stamps in the system's compact digit forms.
#pragma once

#include <ctime>
#include <string>

namespace volmira {

// YYMMDD of the local time; |c| >= 1, 2, 3 append the hour, minute, second (two digits
// each), and a negative c puts "-" between date and time (-3: YYMMDD-hhmmss).
std::string MakeDateStamp(int c);
std::string MakeDateStampAt(const std::tm& local, int c);

// YYMMDDhhmm (local time) of the earlier of the file's creation and modification times;
// empty when the file cannot be read.
std::string MakeFileTimeStamp(const std::string& path);

}  // namespace volmira
