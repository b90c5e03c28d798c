/*
 * Holds the single installed Services set; install copies a new set in and returns the old one.
 */
#include "platform/Seams.h"

namespace platform {

namespace {
Services g_services;
}

Services& services() { return g_services; }

Services install(const Services& s)
{
    Services previous = g_services;
    g_services = s;
    return previous;
}

} // namespace platform
