// veldrin-cli watch --mqtt against the distribution's broker on a loopback port: what arrives,
// what is kept, and what happens when the broker, the program or the login fails. Real time, so
// kept few; the histories are written into the data folder beforehand except in the first test,
// which takes them from the software recorder.

#include "e2e/programs.h"

#include "core/atomic_file.h"
#include "publish/broker_url.h"
#include "publish/messages.h"
#include "publish/published_position.h"
#include "store/data_file.h"
#include "store/data_store.h"
#include "store/ini_file.h"
#include "store/registry.h"
#include "support/local_broker.h"
#include "support/test_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <tuple>
#include <vector>

namespace veldrin::publish {
namespace {

using testing::BackgroundProgram;

struct Message {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// A subscriber to everything, on libmosquitto's own thread. With a persistent session it gets
// what was published while it was away (the broker restarted).
class Subscriber {
public:
    Subscriber(int port, const std::string& id, bool persistent) {
        mosquitto_lib_init();
        handle_ = mosquitto_new(id.c_str(), !persistent, this);
        mosquitto_connect_callback_set(
            handle_, [](mosquitto* m, void*, int) { mosquitto_subscribe(m, nullptr, "#", 1); });
        mosquitto_message_callback_set(handle_,
                                       [](mosquitto*, void* self, const mosquitto_message* m) {
                                           static_cast<Subscriber*>(self)->received(m);
                                       });
        mosquitto_reconnect_delay_set(handle_, 1, 1, false);
        connected_ = mosquitto_connect(handle_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS &&
                     mosquitto_loop_start(handle_) == MOSQ_ERR_SUCCESS;
    }
    ~Subscriber() {
        mosquitto_disconnect(handle_);
        mosquitto_loop_stop(handle_, true);
        mosquitto_destroy(handle_);
    }
    bool connected() const { return connected_; }
    void publish(const std::string& topic, const std::string& payload) {
        mosquitto_publish(handle_, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                          payload.data(), 1, false);
    }

    // Waits until `done` holds for the messages so far.
    bool waitFor(const std::function<bool(const std::vector<Message>&)>& done, int seconds = 20) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(seconds),
                                 [&] { return done(messages_); });
    }
    std::vector<Message> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(messages_, {});
    }

private:
    void received(const mosquitto_message* m) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back({m->topic,
                             std::string(static_cast<const char*>(m->payload),
                                         static_cast<std::size_t>(m->payloadlen)),
                             m->retain});
        changed_.notify_all();
    }

    mosquitto* handle_ = nullptr;
    bool connected_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
};

std::vector<std::string> payloadsOf(const std::vector<Message>& messages,
                                    const std::string& topic) {
    std::vector<std::string> out;
    for (const Message& m : messages) {
        if (m.topic == topic) {
            out.push_back(m.payload);
        }
    }
    return out;
}

std::ptrdiff_t countOf(const std::vector<Message>& messages, const std::string& topic) {
    return std::count_if(messages.begin(), messages.end(),
                         [&](const Message& m) { return m.topic == topic; });
}

std::string lastOf(const std::vector<Message>& messages, const std::string& topic) {
    const auto all = payloadsOf(messages, topic);
    return all.empty() ? std::string() : all.back();
}

std::string configOf(const std::vector<Message>& messages, const RecorderIdentity& id,
                     Quantity quantity = Quantity::temperature,
                     const std::string& prefix = kDefaultDiscoveryPrefix) {
    return lastOf(messages, discoveryTopic(prefix, id, quantity));
}

// The record's place in a history written by writeHistory(): its minute.
int minuteOf(const std::string& json) {
    static const std::regex time(R"("id":"[^@]*@2026-03-(\d\d)T(\d\d):(\d\d))");
    std::smatch match;
    if (!std::regex_search(json, match, time)) {
        return -1;
    }
    return ((std::stoi(match[1]) - 1) * 24 + std::stoi(match[2])) * 60 + std::stoi(match[3]);
}

// Home Assistant's documented keys of an MQTT sensor's discovery configuration (its pages on the
// MQTT sensor and on discovery), those of the nested objects included; the name must not repeat
// the device's, and the display hints must be whole numbers.
constexpr const char* kHubCheck = R"(
import json, sys
top = set('''availability availability_mode availability_template availability_topic device
default_entity_id device_class enabled_by_default encoding entity_category entity_picture icon
expire_after force_update json_attributes_template json_attributes_topic last_reset_value_template
name object_id options origin payload_available payload_not_available platform qos state_class
state_topic suggested_display_precision unique_id unit_of_measurement value_template'''.split())
nested = {'device': set('''configuration_url connections hw_version identifiers manufacturer model
model_id name serial_number suggested_area sw_version via_device'''.split()),
          'origin': {'name', 'sw_version', 'support_url'}}
c = json.load(open(sys.argv[1]))
assert set(c) <= top, set(c) - top
for key, allowed in nested.items():
    assert set(c.get(key, {})) <= allowed, (key, set(c[key]) - allowed)
for a in c.get('availability', []):
    assert set(a) <= {'payload_available', 'payload_not_available', 'topic', 'value_template'}, a
assert c['state_topic'] and c['unique_id'] and c['origin']['name']
assert c['name'] is None or not c['name'].startswith(c['device']['name']), c['name']
assert isinstance(c['expire_after'], int) and c['expire_after'] > 0
assert isinstance(c['suggested_display_precision'], int)
)";

void expectHubAccepts(const std::string& config, const std::string& folder) {
    testing::writeFile(folder + "/config.json", config);
    const testing::ProgramRun check = testing::runProgram(
        {"/usr/bin/env", "python3", "-c", kHubCheck, folder + "/config.json"}, folder);
    EXPECT_EQ(check.status, 0) << config << check.err;
}

constexpr const char* kMachine = "m1";

class PublishEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(data_);
        ASSERT_TRUE(broker_->start());
    }

    // Recorder 0 of `data` with `count` records, one a minute from 2026-03-01 00:00.
    RecorderIdentity writeHistory(int count, std::string data = {},
                                  int64_t registeredAt = 1700000000) {
        data = data.empty() ? data_ : data;
        std::filesystem::create_directories(data);
        IniFile ini(data + "/main.ini");
        if (readMaxId(ini) == 0) {
            EXPECT_TRUE(registerNewRecorder(ini, registeredAt).error.empty());
        }
        RecordList records;
        for (int i = 0; i < count; ++i) {
            HistoryRecord r;
            r.setTime(DateTime::fromFields(2026, 3, 1).plusMinutes(i));
            r.temperature = (i % 1201) * 0.1 - 40;
            r.humidity = static_cast<int8_t>(1 + i % 99);
            r.interval = 1;
            records.push_back(r);
        }
        RecorderSettings settings;
        settings.interval = 1;
        testing::writeFile(dataFilePath(data, 0), encodeDataFile(settings, records, 0));
        RecorderIdentity id;
        EXPECT_TRUE(registeredIdentity(ini, 0, id));
        return id;
    }

    std::unique_ptr<BackgroundProgram> startWatch(const std::string& user = {},
                                                  std::vector<std::string> extra = {},
                                                  std::string data = {},
                                                  const std::string& machine = kMachine) {
        data = data.empty() ? data_ : data;
        const std::string device = "--device=socket:" + socket_;
        const std::string url = "--mqtt=" + broker_->url(user) + "/t";
        extra.insert(extra.begin(),
                     {testing::binaryPath("veldrin-cli"), "--data-dir=" + data, device, "--lang=0",
                      "watch", url, "--mqtt-client-id=" + machine});
        return std::make_unique<BackgroundProgram>(extra, data + ".watch.out");
    }

    std::string positionFile() const {
        return positionPath(data_, 0, brokerKey(parseBrokerUrl(broker_->url() + "/t").url));
    }
    uint64_t keptPosition() const { return loadPosition(positionFile()).acknowledged; }

    // Runs watch until the broker has acknowledged `count` records, then stops it.
    void publishAll(uint64_t count, const std::vector<std::string>& extra = {}) {
        auto watch = startWatch({}, extra);
        ASSERT_TRUE(waitForPosition(count)) << watch->output();
        EXPECT_EQ(watch->stop(SIGTERM), 0) << watch->output();
    }

    bool waitForPosition(uint64_t count, int seconds = 30) const {
        for (int i = 0; i < seconds * 20 && keptPosition() != count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return keptPosition() == count;
    }

    testing::TempDir dir_;
    const std::string data_ = dir_.file("data");
    const std::string socket_ = dir_.file("rec.sock");
    std::unique_ptr<testing::LocalBroker> broker_ = std::make_unique<testing::LocalBroker>(
        dir_.path(), "persistence true\npersistence_location " + dir_.path() + "/\n");
};

TEST_F(PublishEndToEnd, EveryRecordOfASyncArrivesOnceWithStateAvailabilityAndDiscovery) {
    constexpr int kPreloaded = 150;
    BackgroundProgram simulator({testing::binaryPath("veldrin-recorder-sim"), "--socket", socket_,
                                 "--records", std::to_string(kPreloaded)},
                                dir_.file("sim.out"));
    ASSERT_TRUE(simulator.waitForOutput("listening on"));
    Subscriber live(broker_->port(), "live", false);
    ASSERT_TRUE(live.connected());
    auto watch = startWatch();

    ASSERT_TRUE(waitForPosition(kPreloaded)) << watch->output();
    RecorderIdentity identity;
    ASSERT_TRUE(registeredIdentity(IniFile(data_ + "/main.ini"), 0, identity));
    const Topics topics("t", kMachine);
    ASSERT_TRUE(live.waitFor([&](const auto& m) {
        return lastOf(m, topics.availability(identity)) == kOnline;
    })) << watch->output();
    EXPECT_EQ(watch->stop(SIGTERM), 0) << watch->output();

    DataFileContent file;
    std::string error;
    ASSERT_TRUE(decodeDataFile(testing::readFile(dataFilePath(data_, 0)), file, error));
    ASSERT_EQ(file.records.size(), static_cast<std::size_t>(kPreloaded));
    RecorderInfo info;
    info.identity = identity;
    const std::vector<Message> seen = live.take();
    const auto records = payloadsOf(seen, topics.record(identity));
    ASSERT_EQ(records.size(), file.records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i], recordJson(info, file.records[i])) << i;
    }

    // What a newcomer finds kept by the broker.
    Subscriber late(broker_->port(), "late", false);
    ASSERT_TRUE(late.waitFor([](const auto& m) { return m.size() >= 5; }));
    const std::vector<Message> kept = late.take();
    EXPECT_EQ(lastOf(kept, topics.state(identity)), records.back());
    EXPECT_EQ(lastOf(kept, topics.availability(identity)), kOffline);
    EXPECT_EQ(lastOf(kept, topics.programAvailability()), kOffline);
    for (const Quantity quantity : {Quantity::temperature, Quantity::humidity}) {
        const std::string config = configOf(kept, identity, quantity);
        expectHubAccepts(config, dir_.path());
        EXPECT_NE(config.find("\"state_topic\":" + jsonString(topics.state(identity))),
                  std::string::npos);
    }

    // Registered and attached when watch starts again: online at once, never offline first.
    Subscriber next(broker_->port(), "next", false);
    ASSERT_TRUE(next.waitFor(
        [&](const auto& m) { return lastOf(m, topics.availability(identity)) == kOffline; }));
    next.take();
    auto again = startWatch();
    ASSERT_TRUE(next.waitFor([&](const auto& m) {
        return lastOf(m, topics.availability(identity)) == kOnline;
    })) << again->output();
    EXPECT_EQ(payloadsOf(next.take(), topics.availability(identity)),
              std::vector<std::string>{kOnline});
    EXPECT_EQ(again->stop(SIGTERM), 0);
}

TEST_F(PublishEndToEnd, ABrokerRestartedInTheMiddleOfABacklogLosesNothingAndKeepsTheOrder) {
    constexpr int kBacklog = 20000;
    const RecorderIdentity identity = writeHistory(kBacklog);
    const std::string topic = Topics("t", kMachine).record(identity);
    auto subscriber = std::make_unique<Subscriber>(broker_->port(), "keeper", true);
    ASSERT_TRUE(subscriber->connected());
    auto watch = startWatch();
    ASSERT_TRUE(subscriber->waitFor([&](const auto& m) { return countOf(m, topic) >= 3000; }));
    broker_->stop(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(broker_->start());

    ASSERT_TRUE(waitForPosition(kBacklog, 60)) << watch->output();
    std::set<int> arrived;
    ASSERT_TRUE(subscriber->waitFor([&](const auto& m) {
        if (countOf(m, topic) < kBacklog) {
            return false;
        }
        arrived.clear();
        for (const std::string& payload : payloadsOf(m, topic)) {
            arrived.insert(minuteOf(payload));
        }
        return arrived.size() == kBacklog;
    })) << arrived.size();
    // At least once and in order: every record is at most one past the furthest seen before it.
    int furthest = -1;
    for (const std::string& payload : payloadsOf(subscriber->take(), topic)) {
        const int minute = minuteOf(payload);
        ASSERT_LE(minute, furthest + 1);
        furthest = std::max(furthest, minute);
    }
    EXPECT_EQ(watch->stop(SIGTERM), 0);
    const std::string log = watch->output();
    const std::regex outage("stay on disk");
    EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), outage), {}), 1) << log;
}

TEST_F(PublishEndToEnd, AKilledWatchLeavesItsLastWillAndTheNextStartResumesFromTheKeptPosition) {
    const RecorderIdentity identity = writeHistory(500);
    const Topics topics("t", kMachine);
    Subscriber subscriber(broker_->port(), "watcher", false);
    ASSERT_TRUE(subscriber.connected());
    auto first = startWatch();
    ASSERT_TRUE(waitForPosition(500)) << first->output();
    first->stop(SIGKILL);
    ASSERT_TRUE(subscriber.waitFor(
        [&](const auto& m) { return lastOf(m, topics.programAvailability()) == kOffline; }));

    writeHistory(520);
    subscriber.take();
    auto second = startWatch();
    ASSERT_TRUE(waitForPosition(520)) << second->output();
    ASSERT_TRUE(subscriber.waitFor(
        [&](const auto& m) { return countOf(m, topics.record(identity)) >= 20; }));
    const auto resent = payloadsOf(subscriber.take(), topics.record(identity));
    ASSERT_EQ(resent.size(), 20u);
    EXPECT_EQ(minuteOf(resent.front()), 500);
    EXPECT_EQ(minuteOf(resent.back()), 519);
    EXPECT_EQ(second->stop(SIGTERM), 0);
}

// A URL with a password (never shown again) and a TLS file that cannot be read end watch at once.
TEST_F(PublishEndToEnd, ABadStartEndsAtOnceAndARefusedLoginIsNamedAndRetried) {
    const std::string missing = dir_.file("missing.pem");
    const std::string tls = "--mqtt=mqtts://127.0.0.1:1";
    struct Start {
        std::vector<std::string> options;
        int status;
        std::string said;
    };
    for (const Start& c :
         {Start{{"--mqtt=mqtt://user:secret@host"}, 1, "must not hold a password"},
          Start{{tls, "--mqtt-ca", missing}, 2, "--mqtt-ca: " + missing + ": No"}}) {
        std::vector<std::string> line = {testing::binaryPath("veldrin-cli"), "--data-dir",
                                         dir_.file("never"), "watch"};
        line.insert(line.end(), c.options.begin(), c.options.end());
        const testing::ProgramRun bad = testing::runProgram(line, dir_.path());
        EXPECT_EQ(bad.status, c.status);
        EXPECT_NE(bad.err.find(c.said), std::string::npos) << bad.err;
        EXPECT_EQ(bad.err.find("secret"), std::string::npos) << bad.err;
        EXPECT_TRUE(c.status != 1 || !std::filesystem::exists(dir_.file("never")));
    }

    const std::string passwords = dir_.file("passwords");
    ASSERT_EQ(testing::runProgram(
                  {"/usr/bin/mosquitto_passwd", "-b", "-c", passwords, "ann", "right"}, dir_.path())
                  .status,
              0);
    broker_->stop(SIGTERM);
    broker_ = std::make_unique<testing::LocalBroker>(
        dir_.path(), "allow_anonymous false\npassword_file " + passwords + "\n");
    ASSERT_TRUE(broker_->start());
    testing::writeFile(dir_.file("right.txt"), "right\n");
    struct Case {
        const char* password; // through the environment; null: the file
        const char* said;
    };
    for (const Case& c : {Case{"wrong", "refused the login"}, Case{nullptr, "publishing to"}}) {
        std::vector<std::string> file = {"--mqtt-password-file", dir_.file("right.txt")};
        if (c.password != nullptr) {
            setenv("VELDRIN_MQTT_PASSWORD", c.password, 1);
            file.clear();
        }
        auto watch = startWatch("ann@", file);
        EXPECT_TRUE(watch->waitForOutput(c.said)) << watch->output();
        EXPECT_EQ(watch->output().find(".;"), std::string::npos) << watch->output();
        EXPECT_EQ(watch->stop(SIGTERM), 0);
        unsetenv("VELDRIN_MQTT_PASSWORD");
    }
}

TEST_F(PublishEndToEnd, TwoMachinesOnOnePrefixEachHaveAnAvailabilityOfTheirOwn) {
    const RecorderIdentity ids[] = {writeHistory(3), writeHistory(3, dir_.file("two"), 1700000100)};
    const Topics machines[] = {Topics("t", "m1"), Topics("t", "m2")};
    Subscriber live(broker_->port(), "live", false);
    auto one = startWatch({}, {}, data_, "m1");
    auto two = startWatch({}, {}, dir_.file("two"), "m2");
    ASSERT_TRUE(live.waitFor([&](const auto& m) {
        return !configOf(m, ids[0]).empty() && !configOf(m, ids[1]).empty() &&
               lastOf(m, machines[1].programAvailability()) == kOnline;
    })) << one->output()
        << two->output();
    const std::vector<Message> seen = live.take();
    for (const int i : {0, 1}) { // a recorder's sensors depend on its own machine only
        EXPECT_NE(configOf(seen, ids[i]).find(machines[i].programAvailability()),
                  std::string::npos);
        EXPECT_EQ(configOf(seen, ids[i]).find(machines[1 - i].programAvailability()),
                  std::string::npos);
    }
    two->stop(SIGKILL); // its last will
    ASSERT_TRUE(live.waitFor(
        [&](const auto& m) { return lastOf(m, machines[1].programAvailability()) == kOffline; }));
    EXPECT_EQ(countOf(live.take(), machines[0].programAvailability()), 0);
}

// The store re-times the whole history when the PC's clock steps back; what the broker has
// acknowledged is not sent again.
TEST_F(PublishEndToEnd, AClockSteppedBackSendsOnlyTheNewRecord) {
    constexpr int64_t kStart = 1772323200; // 2026-03-01 00:00 UTC
    ManualClock clock(kStart);
    IniFile ini(data_ + "/main.ini");
    ASSERT_TRUE(registerNewRecorder(ini, 1700000000).error.empty());
    DataStore store(data_, ini, clock);
    ASSERT_EQ(store.startNewRecorder(0), 1);
    DownloadedBatch batch;
    batch.records.assign(200, RawRecord{600, 50, 1}); // raw 600: 20.0 degrees
    ASSERT_EQ(store.appendDownloaded(batch), 1);
    RecorderIdentity identity;
    ASSERT_TRUE(registeredIdentity(ini, 0, identity));
    const std::string topic = Topics("t", kMachine).record(identity);
    Subscriber live(broker_->port(), "live", false);
    publishAll(200);
    ASSERT_TRUE(live.waitFor([&](const auto& m) { return countOf(m, topic) == 200; }));
    live.take();

    clock.setUnixSeconds(kStart - 2 * 3600);
    batch.records.resize(1);
    batch.continues = true;
    ASSERT_EQ(store.appendDownloaded(batch), 1);
    const RecordList now = store.withConnected(
        [](const RecorderSettings&, const RecordList& records) { return records; });
    ASSERT_EQ(now.back().time(), clock.nowLocal()); // the whole history re-timed to end now
    publishAll(201);
    ASSERT_TRUE(live.waitFor([&](const auto& m) { return countOf(m, topic) > 0; }));
    const auto sent = payloadsOf(live.take(), topic);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(recordId(identityText(identity), now.back())), std::string::npos);
}

TEST_F(PublishEndToEnd, ABrokerThatLostItsRetainedStateGetsItBackAndANewBrokerTheHistory) {
    const RecorderIdentity identity = writeHistory(50);
    broker_ = std::make_unique<testing::LocalBroker>(dir_.path()); // without persistence
    ASSERT_TRUE(broker_->start());
    auto watch = startWatch();
    ASSERT_TRUE(waitForPosition(50)) << watch->output();
    broker_->stop(SIGKILL);
    ASSERT_TRUE(broker_->start());
    Subscriber late(broker_->port(), "late", false);
    EXPECT_TRUE(late.waitFor([&](const auto& m) {
        return minuteOf(lastOf(m, Topics("t", kMachine).state(identity))) == 49;
    })) << watch->output();
    EXPECT_EQ(watch->stop(SIGTERM), 0);
    // Another broker has a position of its own: the whole history goes there too.
    broker_ = std::make_unique<testing::LocalBroker>(dir_.path());
    ASSERT_TRUE(broker_->start());
    publishAll(50);
}

TEST_F(PublishEndToEnd, TheHubsBirthMessageGetsEveryConfigurationAndTheStateAgain) {
    const RecorderIdentity identity = writeHistory(5);
    const auto everything = [&](const std::vector<Message>& m) {
        return !configOf(m, identity, Quantity::temperature, "ha").empty() &&
               !configOf(m, identity, Quantity::humidity, "ha").empty() &&
               countOf(m, Topics("t", kMachine).state(identity)) > 0;
    };
    Subscriber live(broker_->port(), "hub", false);
    auto watch = startWatch({}, {"--mqtt-discovery-prefix=ha"});
    ASSERT_TRUE(live.waitFor(everything)) << watch->output();
    live.take();
    live.publish(hubStatusTopic("ha"), kOnline);
    EXPECT_TRUE(live.waitFor(everything)) << watch->output();
    EXPECT_EQ(watch->stop(SIGTERM), 0);
}

TEST_F(PublishEndToEnd, StaleConfigurationsAreClearedWithoutDiscoveryAndWithAClearedHistory) {
    const RecorderIdentity identity = writeHistory(5);
    publishAll(5);
    const std::string state = Topics("t", kMachine).state(identity);
    const auto emptied = [](const std::vector<Message>& m, const std::string& topic) {
        return countOf(m, topic) > 0 && lastOf(m, topic).empty();
    };
    for (const bool discoveryOff : {true, false}) { // then with discovery, a cleared history
        writeHistory(discoveryOff ? 5 : 0);
        Subscriber live(broker_->port(), "live", false);
        auto watch = startWatch({}, discoveryOff ? std::vector<std::string>{"--mqtt-no-discovery"}
                                                 : std::vector<std::string>{});
        EXPECT_TRUE(live.waitFor([&](const auto& m) {
            return emptied(m, discoveryTopic(kDefaultDiscoveryPrefix, identity,
                                             Quantity::temperature)) &&
                   emptied(m,
                           discoveryTopic(kDefaultDiscoveryPrefix, identity, Quantity::humidity)) &&
                   (discoveryOff || emptied(m, state));
        })) << watch->output();
        EXPECT_EQ(watch->stop(SIGTERM), 0);
    }
    // A recorder that is gone, forgotten by hand: nothing of it is kept by the broker.
    const testing::ProgramRun forget =
        testing::runProgram({testing::binaryPath("veldrin-cli"), "--data-dir", data_, "mqtt-forget",
                             "--recorder", "0", "--mqtt", broker_->url() + "/t"},
                            dir_.path());
    EXPECT_EQ(forget.status, 0) << forget.err;
    Subscriber late(broker_->port(), "late", false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // what is retained comes at once
    for (const Message& kept : late.take()) {
        EXPECT_EQ(kept.topic.find(identityText(identity)), std::string::npos) << kept.topic;
        EXPECT_EQ(kept.topic.find(kDefaultDiscoveryPrefix), std::string::npos) << kept.topic;
    }
}

// The broker configuration shipped for consumers that must see every record: a persistent
// subscriber that was away while a backlog left gets all of it.
TEST_F(PublishEndToEnd, TheShippedBrokerConfigurationKeepsABacklogForAnAbsentConsumer) {
    broker_->stop(SIGTERM);
    broker_ = std::make_unique<testing::LocalBroker>(
        dir_.path(), testing::readFile(testing::sourcePath("packaging/mosquitto/veldrin.conf")) +
                         "\npersistence_location " + dir_.path() + "/\n");
    ASSERT_TRUE(broker_->start());
    const std::string topic = Topics("t", kMachine).record(writeHistory(5000));
    {
        Subscriber away(broker_->port(), "consumer", true);
        away.waitFor([](const auto&) { return false; }, 1); // its subscription is made meanwhile
    }
    publishAll(5000);
    Subscriber back(broker_->port(), "consumer", true);
    EXPECT_TRUE(back.waitFor([&](const auto& m) { return countOf(m, topic) == 5000; }));
}

// A private authority (ca.crt) and certificates NAME.crt with NAME.key signed by it for a host
// name or an address, one of them expired a second after it was made.
constexpr const char* kCertificates = R"(cd "$0" && set -e
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $key -keyout ca.key -out ca.crt -days 2 -subj /CN=ca 2>/dev/null
issue() {
  echo "subjectAltName=$2" > $1.ext
  openssl req $key -keyout $1.key -out $1.csr -subj /CN=$1 2>/dev/null
  openssl x509 -req -in $1.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out $1.crt -days $3 \
    -extfile $1.ext 2>/dev/null
}
issue broker IP:127.0.0.1 2; issue elsewhere DNS:elsewhere.example 2
issue expired IP:127.0.0.1 0; issue client DNS:client 2; sleep 1.1
)";

TEST_F(PublishEndToEnd, TlsRefusalsAreNamedByTheirCauseAndAClientCertificateIsShown) {
    const std::string f = dir_.path() + "/";
    ASSERT_EQ(testing::runProgram({"/bin/sh", "-c", kCertificates, f}, f).status, 0);
    writeHistory(3);
    struct Case {
        const char* certificate; // the broker's
        bool giveAuthority;
        bool giveClient;
        const char* said;
    };
    for (const Case& c : {Case{"elsewhere", true, true, "not made out for the host name 127.0.0.1"},
                          Case{"expired", true, true, "certificate has expired"},
                          Case{"broker", false, true, "unknown authority"},
                          Case{"broker", true, false, "stay on disk"},
                          Case{"broker", true, true, "publishing to"}}) {
        const std::string name = f + c.certificate;
        broker_ = std::make_unique<testing::LocalBroker>(f, "cafile " + f + "ca.crt\ncertfile " +
                                                                name + ".crt\nkeyfile " + name +
                                                                ".key\nrequire_certificate true\n");
        ASSERT_TRUE(broker_->start());
        // The later --mqtt is the one taken.
        std::vector<std::string> tls = {
            "--mqtt=mqtts://127.0.0.1:" + std::to_string(broker_->port()) + "/t"};
        if (c.giveAuthority) {
            tls.insert(tls.end(), {"--mqtt-ca", f + "ca.crt"});
        }
        if (c.giveClient) {
            tls.insert(tls.end(),
                       {"--mqtt-cert", f + "client.crt", "--mqtt-key", f + "client.key"});
        }
        auto watch = startWatch({}, tls);
        EXPECT_TRUE(watch->waitForOutput(c.said)) << name << ": " << watch->output();
        EXPECT_EQ(watch->stop(SIGTERM), 0) << watch->output();
    }
}

// A loopback port whose connections are never taken. Its queue is kept full, so that the system
// drops a further connection's handshake, as a host that does not answer does.
class SilentPort {
public:
    SilentPort() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address_ = testing::loopbackAddress(0);
        socklen_t length = sizeof address_;
        bind(listener_, reinterpret_cast<sockaddr*>(&address_), length);
        listen(listener_, 0);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &length);
        for (int i = 0; i < 4; ++i) {
            held_.push_back(startConnection());
        }
    }
    ~SilentPort() {
        for (const int fd : held_) {
            close(fd);
        }
        close(listener_);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return ntohs(address_.sin_port); }

    // Whether a new connection is left waiting.
    bool silent() const {
        const int fd = startConnection();
        pollfd p{fd, POLLOUT, 0};
        const bool waiting = poll(&p, 1, 500) == 0;
        close(fd);
        return waiting;
    }

private:
    int startConnection() const {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_);
        return fd;
    }

    int listener_ = -1;
    sockaddr_in address_{};
    std::vector<int> held_;
};

// A connection to such a host takes minutes to fail; a stop must not wait for it.
TEST(PublishEndToEndStop, IsTakenAtOnceWhileTheBrokersHostDoesNotAnswer) {
    const SilentPort broker;
    ASSERT_TRUE(broker.silent());
    const testing::TempDir dir;
    BackgroundProgram watch({testing::binaryPath("veldrin-cli"), "--data-dir=" + dir.file("data"),
                             "--device=sim", "--lang=0", "watch",
                             "--mqtt=mqtt://127.0.0.1:" + std::to_string(broker.port()) + "/t"},
                            dir.file("watch.out"));
    ASSERT_TRUE(watch.waitForOutput("Download finished")) << watch.output();
    EXPECT_EQ(watch.stop(SIGTERM, 10000), 0) << watch.output();
    // A connection cut short by the stop is no failure to report.
    EXPECT_EQ(watch.output().find("MQTT"), std::string::npos) << watch.output();
}

} // namespace
} // namespace veldrin::publish
