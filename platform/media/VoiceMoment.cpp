/*
 * Keeps one current timestamp per thread. A scope sets it and puts the previous one back when
 * destroyed, so nested scopes must end in reverse order.
 */
#include <platform/media/voice_moment.h>

namespace plat {
namespace {

thread_local bool t_has = false;
thread_local uint64_t t_moment = 0;

} // namespace

VoiceMomentScope::VoiceMomentScope(uint64_t timestampMs) : m_had(t_has), m_before(t_moment) {
    t_has = true;
    t_moment = timestampMs;
}

VoiceMomentScope::~VoiceMomentScope() {
    t_has = m_had;
    t_moment = m_before;
}

bool CurrentVoiceMoment(uint64_t& timestampMs) {
    if (!t_has)
        return false;
    timestampMs = t_moment;
    return true;
}

} // namespace plat
