#pragma once
// X display numbers for tests of the display check: one where nothing listens, and a
// listener that stands where an X server of that number would (it accepts connections and
// says nothing).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace testing_platform {

// The folder of the X servers' local sockets.
inline const std::string XSocketFolder = "/tmp/.X11-unix";

// Makes that folder where it is missing, as an X server makes it: open to all, with the
// sticky bit.
inline void ensureXSocketFolder()
{
    std::error_code error;
    if (std::filesystem::create_directory(XSocketFolder, error))
        ::chmod(XSocketFolder.c_str(), 01777);
}

// Listens on the abstract socket name, the socket file or the loopback TCP port of display
// number, as long as it lives; ok() says whether it could.
class XDisplayListener {
public:
    enum Where { LocalSocket, SocketFile, LoopbackTcp };

    XDisplayListener(Where where, int number)
    {
        const std::string name = XSocketFolder + "/X" + std::to_string(number);
        if (where == LocalSocket || where == SocketFile) {
            m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            socklen_t length = sizeof address;
            if (where == LocalSocket) {
                std::memcpy(address.sun_path + 1, name.data(), name.size());
                length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            } else {
                ensureXSocketFolder();
                std::memcpy(address.sun_path, name.data(), name.size());
            }
            m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
            if (m_ok && where == SocketFile)
                m_file = name;
        } else {
            m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        }
        m_ok = m_ok && ::listen(m_fd, 4) == 0;
    }
    ~XDisplayListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_file.empty())
            ::unlink(m_file.c_str());
    }
    XDisplayListener(const XDisplayListener&) = delete;
    XDisplayListener& operator=(const XDisplayListener&) = delete;

    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
    std::string m_file;
};

// A display number from `from` on with no X server: no socket file or lock file, and its
// abstract socket name and loopback TCP port free; -1 when none of a hundred is. Tests that
// may run side by side start from numbers far apart.
inline int freeXDisplayNumber(int from = 90)
{
    for (int number = from; number < from + 100; ++number) {
        if (std::filesystem::exists(XSocketFolder + "/X" + std::to_string(number)) ||
            std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            continue;
        const XDisplayListener local(XDisplayListener::LocalSocket, number);
        const XDisplayListener tcp(XDisplayListener::LoopbackTcp, number);
        if (local.ok() && tcp.ok())
            return number;
    }
    return -1;
}

} // namespace testing_platform
