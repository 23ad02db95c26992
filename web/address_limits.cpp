/*
 * Decides whether an address may begin another connection, from its live connections and the times
 * of its recent attempts. address_admit raises the live count and address_release lowers it, so
 * each ADMITTED needs one release; address_prune drops entries left with neither.
 */
#include "web/address_limits.h"

namespace {

constexpr std::time_t WINDOW_SECONDS = 60;

void forget_old(AddressUse* u, std::time_t now) {
  while (!u->begun.empty() && now - u->begun.front() >= WINDOW_SECONDS) u->begun.pop_front();
}

}  // namespace

Admission address_admit(AddressLimits* l, const std::string& address, std::time_t now) {
  auto it = l->uses.find(address);
  if (it == l->uses.end()) {
    if (l->uses.size() >= MAX_TRACKED_ADDRESSES) return Admission::TOO_MANY_ADDRESSES;
    it = l->uses.emplace(address, AddressUse{}).first;
  }
  AddressUse& u = it->second;
  forget_old(&u, now);
  // Refused attempts count too, so hammering keeps an address out; only
  // the newest per_minute are kept, which is all the check needs.
  const bool over_rate = static_cast<int>(u.begun.size()) >= l->per_minute;
  // With per_minute 10 and attempts at seconds 0 to 9, one at 30 is refused and pushes out the 0.
  // At 61 the 1 has expired too, nine remain, and the rate check passes.
  u.begun.push_back(now);
  if (static_cast<int>(u.begun.size()) > l->per_minute) u.begun.pop_front();
  if (over_rate) return Admission::TOO_MANY_PER_MINUTE;
  if (u.live >= l->at_once) return Admission::TOO_MANY_AT_ONCE;
  ++u.live;
  return Admission::ADMITTED;
}

void address_release(AddressLimits* l, const std::string& address) {
  const auto it = l->uses.find(address);
  if (it != l->uses.end() && it->second.live > 0) --it->second.live;
}

void address_prune(AddressLimits* l, std::time_t now) {
  for (auto it = l->uses.begin(); it != l->uses.end();) {
    forget_old(&it->second, now);
    if (it->second.live == 0 && it->second.begun.empty())
      it = l->uses.erase(it);
    else
      ++it;
  }
}
