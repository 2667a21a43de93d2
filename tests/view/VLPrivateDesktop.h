#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// A desktop of the test's own, started before the application object exists: a private session bus (dbus-daemon)
// and an X server (Xvfb), each telling its address on a pipe, so that parallel tests never share a bus or guess a
// display number. The environment is pointed at both; the destructor stops them.
class VLPrivateDesktop
{
public:
    VLPrivateDesktop(const std::string& busConfigFile);
    ~VLPrivateDesktop();

    VLPrivateDesktop(const VLPrivateDesktop&) = delete;
    VLPrivateDesktop& operator=(const VLPrivateDesktop&) = delete;

    // Empty when both started; otherwise what failed.
    const std::string& error() const { return m_error; }

private:
    // Runs the program with the write end of a pipe passed as the argument after "{fd}" and returns its first line.
    pid_t spawn(std::vector<std::string> arguments, std::string& line);

    std::string m_error;
    std::vector<pid_t> m_children;
};
