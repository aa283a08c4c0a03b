/*
 * Keeps one process-wide list of movie observers, delivers each player's notifications through it,
 * and picks the back end for a new player. addObserver files an entry under a token, post picks
 * the entries by kind and sender and calls them, and a dying player takes along the entries bound
 * to it. The list, the token counter and the factory are statics without a lock.
 */
#include "platform/media/MoviePlayer.h"

#include "platform/media/FakeMoviePlayer.h"
#include "platform/media/GstMoviePlayer.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace platform::media {

namespace {

struct Entry {
    MovieNotification kind;
    const MoviePlayer* from;
    std::shared_ptr<MoviePlayer::Observer> observer;
};

// Main thread only, as the players.
std::map<MoviePlayer::ObserverToken, Entry>& observers() {
    // Never freed, so a player destroyed while the process exits still finds the list.
    static auto* entries = new std::map<MoviePlayer::ObserverToken, Entry>();
    return *entries;
}

MoviePlayer::ObserverToken& nextToken() {
    static MoviePlayer::ObserverToken token = 1;
    return token;
}

MoviePlayerFactory& factory() {
    static auto* f = new MoviePlayerFactory();
    return *f;
}

} // namespace

MoviePlayer::MoviePlayer() : view_(MovieView::create()) {}

MoviePlayer::~MoviePlayer() {
    view_->removeFromSuperview();
    // No observer outlives its sender's notifications by a stale pointer.
    for (auto it = observers().begin(); it != observers().end();) {
        // Entries added for every sender have a null `from`, match no player here and stay until
        // removeObserver.
        if (it->second.from == this) it = observers().erase(it);
        else ++it;
    }
}

MoviePlayer::ObserverToken MoviePlayer::addObserver(MovieNotification kind, const MoviePlayer* from,
                                                    Observer observer) {
    if (!observer) return 0;
    // Tokens start at 1 and only grow: the map's order is the order of adding, and 0 is left to
    // mean refused.
    ObserverToken token = nextToken()++;
    observers()[token] = Entry{kind, from, std::make_shared<Observer>(std::move(observer))};
    return token;
}

void MoviePlayer::removeObserver(ObserverToken token) { observers().erase(token); }

void MoviePlayer::post(MovieNotification kind, MoviePlayer& sender) {
    // Observers may remove themselves or others while being called: a
    // removed one is not called afterwards.
    std::vector<ObserverToken> tokens;
    for (const auto& [token, entry] : observers())
        if (entry.kind == kind && (!entry.from || entry.from == &sender)) tokens.push_back(token);
    for (ObserverToken token : tokens) {
        auto it = observers().find(token);
        if (it == observers().end()) continue;
        // A second owner for the length of the call: an observer that removes itself erases the
        // entry whose function is still running.
        std::shared_ptr<Observer> observer = it->second.observer;
        (*observer)(sender);
    }
}

std::unique_ptr<MoviePlayer> createMoviePlayer() {
    if (factory()) return factory()();
    const char* choice = getenv("ENGINE_MOVIE_PLAYER");
    if (choice && strcmp(choice, "fake") == 0) return std::make_unique<FakeMoviePlayer>();
    return std::make_unique<GstMoviePlayer>();
}

void setMoviePlayerFactory(MoviePlayerFactory f) { factory() = std::move(f); }

} // namespace platform::media
