#include "host/net/dnssd/lan_directory.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <thread>
#include <tuple>
#include <utility>

#include "base/mutex.h"
#include "base/sanitizers.h"

#if defined(TD_THREAD_SANITIZER)
// The bus library takes two locks of its own in either order: the client's
// thread takes them one way, the last close (after that thread has ended) the
// other. They never overlap, and the order is not ours to choose.
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:libdbus-1.so\n";
}
#endif

namespace td::dnssd {

namespace {

// How long to wait before asking for the daemon again after the bus could not
// be reached at all (with the bus there, the client waits for the daemon itself).
constexpr unsigned retryAfter_ms = 5000;
// Services followed at most: a machine of the network that announces thousands
// costs no more than this many resolvers and lines of the list.
constexpr std::size_t maxServices = 64;

AvahiStringList* toStringList(const std::vector<std::string>& texts) {
    AvahiStringList* list = nullptr;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) list = avahi_string_list_add(list, it->c_str());
    return list;
}

std::vector<std::string> fromStringList(AvahiStringList* list) {
    std::vector<std::string> texts;
    for (; list; list = avahi_string_list_get_next(list))
        texts.emplace_back(reinterpret_cast<const char*>(avahi_string_list_get_text(list)),
                           avahi_string_list_get_size(list));
    std::reverse(texts.begin(), texts.end());  // the list is kept newest first
    return texts;
}

bool isLinkLocalV6(const AvahiAddress& a) {
    return a.proto == AVAHI_PROTO_INET6 && a.data.ipv6.address[0] == 0xfe &&
           (a.data.ipv6.address[1] & 0xc0) == 0x80;
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Everything but what is guarded by `mutex` belongs to the client's thread: it
// is touched in the client's callbacks only, besides the constructor before
// the thread starts and the shutdown after it has ended.
struct LanDirectory::Impl {
    struct Found {
        AvahiServiceResolver* resolver = nullptr;
        bool resolved = false;  // answered, with an address or without
        int rank = 0;           // 2: IPv4, 1: IPv6, 0: nothing to dial
        Player player;
    };
    using Key = std::tuple<AvahiIfIndex, AvahiProtocol, std::string>;

    AvahiThreadedPoll* poll = nullptr;
    int wakeFd = -1;  // the owner's wishes are waiting
    AvahiWatch* wakeWatch = nullptr;
    AvahiClient* client = nullptr;
    AvahiEntryGroup* group = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    AvahiTimeout* retry = nullptr;
    bool wantAnnounce = false, wantBrowse = false, allForNow = false, daemonRunning = false;
    bool daemonAbsent = false;  // known not to run, until it comes
    Announcement announcement;  // with the name in use
    std::map<Key, Found> found;

    // What the owner asked for, taken up on the client's thread: the owner
    // never takes the threaded poll's lock, since the client's calls to the
    // daemon block that thread until the bus answers.
    struct Wishes {
        Announcement announcement;
        int announcements = 0;  // how many were asked for
        bool inCall = false, browse = false;
    };
    int announcementsTaken = 0;

    mutable Mutex mutex;
    std::function<void()> changed TD_GUARDED_BY(mutex);  // cleared as the owner goes
    Wishes wishes TD_GUARDED_BY(mutex);
    AnnouncedState announced TD_GUARDED_BY(mutex);
    PlayerListing listing TD_GUARDED_BY(mutex);

    void notify() {
        MutexLock lock(mutex);
        if (changed) changed();
    }

    void poke() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
    }

    void takeWishes() {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(wakeFd, &count, sizeof count);
        Wishes now;
        {
            MutexLock lock(mutex);
            now = wishes;
        }
        if (now.announcements != announcementsTaken) {
            announcementsTaken = now.announcements;
            announcement = now.announcement;
            announcement.inCall = now.inCall;
            wantAnnounce = true;
            if (group) avahi_entry_group_reset(group);
            setAnnounced(daemonAbsent ? AnnouncedState::Phase::noDaemon : AnnouncedState::Phase::registering);
            publish();
        } else if (wantAnnounce && now.inCall != announcement.inCall) {
            announcement.inCall = now.inCall;
            updateTxt();
        }
        if (now.browse && !wantBrowse) {
            wantBrowse = true;
            startBrowsing();
        }
    }

    static void onWake(AvahiWatch*, int, AvahiWatchEvent, void* self) {
        static_cast<Impl*>(self)->takeWishes();
    }

    // Ends the client's thread and lets go of everything.
    void shutdown() {
        if (!poll) return;
        avahi_threaded_poll_stop(poll);
        forgetServices();
        if (browser) avahi_service_browser_free(browser);
        if (group) avahi_entry_group_free(group);  // the announcement goes
        if (client) avahi_client_free(client);
        if (retry) api()->timeout_free(retry);
        if (wakeWatch) api()->watch_free(wakeWatch);
        avahi_threaded_poll_free(poll);
        poll = nullptr;
    }
    ~Impl() {
        if (wakeFd >= 0) ::close(wakeFd);
    }

    const AvahiPoll* api() const { return avahi_threaded_poll_get(poll); }

    void later(unsigned ms) {
        timeval when{};
        avahi_elapse_time(&when, ms, 0);
        if (retry)
            api()->timeout_update(retry, &when);
        else
            retry = api()->timeout_new(api(), &when, onRetry, this);
    }

    void connect() {
        int error = 0;
        AvahiClient* made = avahi_client_new(api(), AVAHI_CLIENT_NO_FAIL, onClient, this, &error);
        if (made) {
            client = made;
            return;
        }
        client = nullptr;
        daemonGone();
        later(retryAfter_ms);
    }

    // Lets go of the client and all it made, then asks for the daemon anew.
    void restart() {
        forgetServices();
        if (browser) avahi_service_browser_free(browser);
        if (group) avahi_entry_group_free(group);
        if (client) avahi_client_free(client);
        browser = nullptr;
        group = nullptr;
        client = nullptr;
        connect();
    }

    void forgetServices() {
        for (auto& [key, f] : found)
            if (f.resolver) avahi_service_resolver_free(f.resolver);
        found.clear();
        allForNow = false;
    }

    void daemonGone() {
        daemonRunning = false;
        daemonAbsent = true;
        {
            MutexLock lock(mutex);
            announced.phase = wantAnnounce ? AnnouncedState::Phase::noDaemon : AnnouncedState::Phase::none;
            announced.name = announcement.name;
            listing = PlayerListing{false, true, {}};
        }
        notify();
    }

    void setAnnounced(AnnouncedState::Phase phase, std::string why = {}) {
        {
            MutexLock lock(mutex);
            announced = AnnouncedState{phase, announcement.name, std::move(why)};
        }
        notify();
    }

    void rename() {
        char* other = avahi_alternative_service_name(announcement.name.c_str());
        if (other) announcement.name = other;
        avahi_free(other);
    }

    AvahiIfIndex interfaceIndex() const {
        return announcement.interfaceIndex < 0 ? AVAHI_IF_UNSPEC : announcement.interfaceIndex;
    }
    AvahiProtocol protocol() const {
        return announcement.family == AF_INET    ? AVAHI_PROTO_INET
               : announcement.family == AF_INET6 ? AVAHI_PROTO_INET6
                                                 : AVAHI_PROTO_UNSPEC;
    }

    void publish() {
        if (!wantAnnounce || !client || avahi_client_get_state(client) != AVAHI_CLIENT_S_RUNNING) return;
        if (!group) group = avahi_entry_group_new(client, onGroup, this);
        if (!group) {
            setAnnounced(AnnouncedState::Phase::failed, avahi_strerror(avahi_client_errno(client)));
            return;
        }
        if (!avahi_entry_group_is_empty(group)) return;
        // A name this machine already announces is taken at once: the next one is tried.
        for (int tries = 0;; ++tries) {
            AvahiStringList* txt = toStringList(txtRecord(announcement));
            const int added = avahi_entry_group_add_service_strlst(
                group, interfaceIndex(), protocol(), AvahiPublishFlags(0), announcement.name.c_str(),
                serviceType, nullptr, nullptr, static_cast<std::uint16_t>(announcement.port), txt);
            avahi_string_list_free(txt);
            if (added == AVAHI_ERR_COLLISION && tries < 100) {
                rename();
                continue;
            }
            if (added < 0) {
                setAnnounced(AnnouncedState::Phase::failed, avahi_strerror(added));
                return;
            }
            break;
        }
        if (const int committed = avahi_entry_group_commit(group); committed < 0) {
            setAnnounced(AnnouncedState::Phase::failed, avahi_strerror(committed));
            return;
        }
        setAnnounced(AnnouncedState::Phase::registering);
    }

    void updateTxt() {
        if (!group || avahi_entry_group_is_empty(group)) return;
        AvahiStringList* txt = toStringList(txtRecord(announcement));
        avahi_entry_group_update_service_txt_strlst(group, interfaceIndex(), protocol(), AvahiPublishFlags(0),
                                                    announcement.name.c_str(), serviceType, nullptr, txt);
        avahi_string_list_free(txt);
    }

    void startBrowsing() {
        if (!wantBrowse || browser || !client || avahi_client_get_state(client) != AVAHI_CLIENT_S_RUNNING)
            return;
        allForNow = false;
        browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, serviceType, nullptr,
                                            AvahiLookupFlags(0), onBrowse, this);
        if (!browser) allForNow = true;  // nothing more will come: the list stays empty
        publishListing();
    }

    // One player a name: the best address any interface gave for it.
    void publishListing() {
        std::map<std::string, const Found*> best;
        // Settled once asked to browse and the browser has said it is done (or could not start).
        bool settled = wantBrowse && (allForNow || !browser);
        for (const auto& [key, f] : found) {
            if (!f.resolved) settled = false;
            if (f.rank == 0) continue;
            const Found*& b = best[std::get<2>(key)];
            if (!b || f.rank > b->rank) b = &f;
        }
        PlayerListing list{daemonRunning, settled, {}};
        for (const auto& [name, f] : best) list.players.push_back(f->player);
        std::stable_sort(list.players.begin(), list.players.end(),
                         [](const Player& a, const Player& b) { return lowered(a.name) < lowered(b.name); });
        {
            MutexLock lock(mutex);
            listing = std::move(list);
        }
        notify();
    }

    static void onRetry(AvahiTimeout*, void* self) { static_cast<Impl*>(self)->restart(); }

    static void onClient(AvahiClient* c, AvahiClientState state, void* self) {
        Impl& d = *static_cast<Impl*>(self);
        d.client = c;  // also during avahi_client_new, before it returns
        switch (state) {
            case AVAHI_CLIENT_S_RUNNING:
                d.daemonRunning = true;
                d.daemonAbsent = false;
                d.publish();
                d.startBrowsing();
                d.publishListing();
                break;
            case AVAHI_CLIENT_S_COLLISION:
            case AVAHI_CLIENT_S_REGISTERING:
                // The host's own name is being settled: announce again once it is.
                if (d.group) avahi_entry_group_reset(d.group);
                if (d.wantAnnounce) d.setAnnounced(AnnouncedState::Phase::registering);
                break;
            case AVAHI_CLIENT_CONNECTING:
                // No daemon yet, or it went away: what it knew is gone with it.
                if (d.group || d.browser) d.later(0);
                d.daemonGone();
                break;
            case AVAHI_CLIENT_FAILURE:
                d.daemonGone();
                d.later(1000);
                break;
        }
    }

    static void onGroup(AvahiEntryGroup* g, AvahiEntryGroupState state, void* self) {
        Impl& d = *static_cast<Impl*>(self);
        d.group = g;
        switch (state) {
            case AVAHI_ENTRY_GROUP_ESTABLISHED:
                d.setAnnounced(AnnouncedState::Phase::announced);
                break;
            case AVAHI_ENTRY_GROUP_COLLISION:
                // Another machine announces this name: take the next one, as the rules say.
                d.rename();
                avahi_entry_group_reset(g);
                d.publish();
                break;
            case AVAHI_ENTRY_GROUP_FAILURE:
                d.setAnnounced(AnnouncedState::Phase::failed,
                               avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(g))));
                break;
            default:
                break;
        }
    }

    static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                         AvahiLookupResultFlags flags, void* self) {
        Impl& d = *static_cast<Impl*>(self);
        switch (event) {
            case AVAHI_BROWSER_NEW: {
                if (flags & AVAHI_LOOKUP_RESULT_OUR_OWN) return;  // this modem's own announcement
                const Key key{interface, protocol, name};
                if (d.found.size() >= maxServices && !d.found.count(key)) return;
                Found& f = d.found[key];
                if (f.resolver || f.resolved) return;
                // Kept open, the resolver tells of every change of the TXT record. The
                // address asked for is of the kind the service was seen by: a machine
                // also has a link-local IPv6 address, which cannot be dialled as it is.
                f.resolver = avahi_service_resolver_new(d.client, interface, protocol, name, type, domain,
                                                        protocol, AvahiLookupFlags(0), onResolve, self);
                f.resolved = f.resolver == nullptr;
                break;
            }
            case AVAHI_BROWSER_REMOVE: {
                auto it = d.found.find(Key{interface, protocol, name});
                if (it == d.found.end()) return;
                if (it->second.resolver) avahi_service_resolver_free(it->second.resolver);
                d.found.erase(it);
                break;
            }
            case AVAHI_BROWSER_ALL_FOR_NOW:
            case AVAHI_BROWSER_FAILURE:
                d.allForNow = true;
                break;
            case AVAHI_BROWSER_CACHE_EXHAUSTED:
                return;
        }
        d.publishListing();
    }

    static void onResolve(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol protocol,
                          AvahiResolverEvent event, const char* name, const char*, const char*, const char*,
                          const AvahiAddress* address, std::uint16_t port, AvahiStringList* txt,
                          AvahiLookupResultFlags, void* self) {
        Impl& d = *static_cast<Impl*>(self);
        auto it = d.found.find(Key{interface, protocol, name});
        if (it == d.found.end()) return;
        Found& f = it->second;
        f.resolved = true;
        f.rank = 0;
        // A link-local IPv6 address cannot be dialled without its interface.
        if (event == AVAHI_RESOLVER_FOUND && address && !isLinkLocalV6(*address)) {
            char text[AVAHI_ADDRESS_STR_MAX] = {};
            avahi_address_snprint(text, sizeof text, address);
            f.player = Player{name, text, port, false, {}, {}, 0};
            readTxtRecord(fromStringList(txt), f.player);
            f.rank = address->proto == AVAHI_PROTO_INET ? 2 : 1;
        }
        d.publishListing();
    }
};

LanDirectory::LanDirectory(std::function<void()> changed) : impl_(std::make_shared<Impl>()) {
    {
        MutexLock lock(impl_->mutex);
        impl_->changed = std::move(changed);
    }
    impl_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    impl_->poll = avahi_threaded_poll_new();
    if (!impl_->poll || impl_->wakeFd < 0) return;
    impl_->wakeWatch =
        impl_->api()->watch_new(impl_->api(), impl_->wakeFd, AVAHI_WATCH_IN, Impl::onWake, impl_.get());
    // The client is made on its own thread: reaching the bus may take its time.
    impl_->later(0);
    avahi_threaded_poll_start(impl_->poll);
}

LanDirectory::~LanDirectory() {
    {
        MutexLock lock(impl_->mutex);
        impl_->changed = nullptr;
    }
    // The client's thread may be held by a bus that does not answer: it is
    // waited for a moment, then left to end by itself, with what it needs.
    struct Done {
        Mutex mutex;
        CondVar cv;
        bool done TD_GUARDED_BY(mutex) = false;
    };
    auto done = std::make_shared<Done>();
    std::thread([impl = impl_, done] {
        impl->shutdown();
        MutexLock lock(done->mutex);
        done->done = true;
        done->cv.notifyAll();
    }).detach();
    const auto until = std::chrono::steady_clock::now() + shutdownWait;
    MutexLock lock(done->mutex);
    while (!done->done)
        if (!done->cv.waitUntil(lock, until)) break;
}

void LanDirectory::announce(Announcement announcement) {
    {
        MutexLock lock(impl_->mutex);
        impl_->wishes.announcement = std::move(announcement);
        ++impl_->wishes.announcements;
    }
    impl_->poke();
}

void LanDirectory::setInCall(bool inCall) {
    {
        MutexLock lock(impl_->mutex);
        impl_->wishes.inCall = inCall;
    }
    impl_->poke();
}

void LanDirectory::browse() {
    {
        MutexLock lock(impl_->mutex);
        impl_->wishes.browse = true;
    }
    impl_->poke();
}

AnnouncedState LanDirectory::announced() const {
    MutexLock lock(impl_->mutex);
    return impl_->announced;
}

PlayerListing LanDirectory::players() const {
    MutexLock lock(impl_->mutex);
    return impl_->listing;
}

}  // namespace td::dnssd
