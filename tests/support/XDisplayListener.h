#pragma once
// X display numbers for tests of the display check: one where nothing listens, and a
// listener that stands where an X server of that number would (it accepts connections and
// says nothing).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace testing_platform {

// Listens on the abstract socket name or the loopback TCP port of display number, as long
// as it lives; ok() says whether it could.
class XDisplayListener {
public:
    enum Where { LocalSocket, LoopbackTcp };

    XDisplayListener(Where where, int number)
    {
        if (where == LocalSocket) {
            m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
            std::memcpy(address.sun_path + 1, name.data(), name.size());
            m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address),
                                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0;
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
    }
    XDisplayListener(const XDisplayListener&) = delete;
    XDisplayListener& operator=(const XDisplayListener&) = delete;

    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// A display number with no X server: no socket file, and its abstract socket name and
// loopback TCP port free; -1 when none of a few hundred is.
inline int freeXDisplayNumber()
{
    for (int number = 90; number < 400; ++number) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            continue;
        const XDisplayListener local(XDisplayListener::LocalSocket, number);
        const XDisplayListener tcp(XDisplayListener::LoopbackTcp, number);
        if (local.ok() && tcp.ok())
            return number;
    }
    return -1;
}

} // namespace testing_platform
