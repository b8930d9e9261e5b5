/*
 * Checks how a MatchSession turns incoming messages into listener calls and which room it points
 * at during the life of a match. The tests pass messages to dispatch and compare the lines a
 * recording listener wrote down. Sending, closing and the match number are checked through
 * callbacks that record and count, so no real room is needed.
 */
#include "online/MatchSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/Message.h"

namespace {

using velloro::Message;
using zor::MatchSession;

// Writes down what each message meant, one line per call.
class RecordingListener : public zor::MatchListener {
  public:
    std::vector<std::string> heard;

    void onGameFound() override { heard.push_back("gameFound"); }
    void onOpponentLevelScore(const std::string& text) override {
        heard.push_back("levelScore " + text);
    }
    void onOpponentPhoto(const std::string& address) override {
        heard.push_back("foto " + address);
    }
    void onOpponentName(const std::string& name) override { heard.push_back("name " + name); }
    void onOpponentHand(int code) override { heard.push_back("hand " + std::to_string(code)); }
    void onOpponentLeft() override { heard.push_back("left"); }
    void onOpponentTimedOut() override { heard.push_back("timeout"); }
};

TEST(MatchSession, EachGameMessageReachesItsMeaning) {
    struct Case {
        Message message;
        std::vector<std::string> heard;
    };
    // The text of a hand is read as a leading number: "102 and more" gives 102, while "rock" and a
    // missing value both give 0, so the listener still hears a hand, with a code outside 100 to
    // 104. A gameFound without a room name, an unknown type and a join result reach no listener
    // method.
    const Case cases[] = {
        {Message("levelScore", "12 < 3"), {"levelScore 12 < 3"}},
        {Message("foto", "https://pictures.example/a.png"),
         {"foto https://pictures.example/a.png"}},
        {Message("name", "Ana"), {"name Ana"}},
        {Message("hand", "103"), {"hand 103"}},
        {Message("hand", "102 and more"), {"hand 102"}},
        {Message("hand", "rock"), {"hand 0"}},
        {Message("hand"), {"hand 0"}},
        {Message("desconectou"), {"left"}},
        {Message("timeout"), {"timeout"}},
        {Message("gameFound"), {}},
        {Message("chat", "hello"), {}},
        {Message("velloro.joinresult", true), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.type());
        // A new session and listener for each case keep the effect of one message out of the next
        // case.
        MatchSession session;
        RecordingListener listener;
        session.dispatch(c.message, listener);
        EXPECT_EQ(listener.heard, c.heard);
        EXPECT_FALSE(session.targetsMatchRoom());
    }
}

TEST(MatchSession, GameFoundTargetsTheNamedMatchRoomUntilTheServiceRoomAgain) {
    MatchSession session;
    EXPECT_EQ(session.roomId(), velloro::rooms::kServiceRoomId);
    EXPECT_EQ(session.roomType(), velloro::rooms::kServiceRoomType);
    RecordingListener listener;
    session.dispatch(Message("gameFound", "match-7"), listener);
    EXPECT_EQ(listener.heard, std::vector<std::string>{"gameFound"});
    EXPECT_EQ(session.roomId(), "match-7");
    EXPECT_EQ(session.roomType(), velloro::rooms::kMatchRoomType);
    EXPECT_TRUE(session.targetsMatchRoom());

    session.end();  // ending the match does not choose the next room
    EXPECT_EQ(session.roomId(), "match-7");
    session.targetServiceRoom();
    EXPECT_EQ(session.roomId(), velloro::rooms::kServiceRoomId);
    EXPECT_FALSE(session.targetsMatchRoom());
}

TEST(MatchSession, EndingMovesTheNumberOnAndClosesTheRoomOnce) {
    MatchSession session;
    std::vector<std::string> sent;
    int closed = 0;
    session.send("hand", "100");  // no room yet: nothing to send to
    session.setRoom({[&](const std::string& type, const std::string& value) {
                         sent.push_back(type + " " + value);
                     },
                     [&] { ++closed; }});
    session.send("hand", "101");
    // Compared with its own earlier value, so the test does not depend on where the counting
    // starts.
    const auto before = session.number();
    session.end();
    EXPECT_EQ(session.number(), before + 1);
    EXPECT_EQ(closed, 1);
    // After end() there is no connection, so this send and the second end() must leave one message
    // in sent and closed at 1.
    session.send("levelScore", "0 < 1");
    session.end();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(sent, std::vector<std::string>{"hand 101"});
    EXPECT_EQ(session.connection(), nullptr);
}

}  // namespace
