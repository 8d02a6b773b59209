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

// The record's place in a history written by writeHistory(): its minute.
int minuteOf(const std::string& json) {
    static const std::regex time(R"("id":"[^@]*@2026-03-(\d\d)T(\d\d):(\d\d))");
    std::smatch match;
    if (!std::regex_search(json, match, time)) {
        return -1;
    }
    return ((std::stoi(match[1]) - 1) * 24 + std::stoi(match[2])) * 60 + std::stoi(match[3]);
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
        const std::string config =
            lastOf(kept, discoveryTopic(kDefaultDiscoveryPrefix, identity, quantity));
        testing::writeFile(dir_.file("config.json"), config);
        const testing::ProgramRun check =
            testing::runProgram({"/usr/bin/env", "python3", "-c",
                                 "import json,sys; d=json.load(open(sys.argv[1])); "
                                 "assert d['state_topic']=='" +
                                     topics.state(identity) + "'",
                                 dir_.file("config.json")},
                                dir_.path());
        EXPECT_EQ(check.status, 0) << config << check.err;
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

TEST_F(PublishEndToEnd, ABadUrlEndsAtOnceAndARefusedLoginIsNamedAndRetried) {
    const testing::ProgramRun bad =
        testing::runProgram({testing::binaryPath("veldrin-cli"), "--data-dir", dir_.file("never"),
                             "watch", "--mqtt", "mqtt://user:secret@host"},
                            dir_.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("must not hold a password"), std::string::npos) << bad.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.file("never")));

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
        EXPECT_EQ(watch->stop(SIGTERM), 0);
        unsetenv("VELDRIN_MQTT_PASSWORD");
    }
}

// Home Assistant's documented keys of an MQTT sensor's discovery configuration (its pages on the
// MQTT sensor and on discovery), those of the nested objects included; the name must not repeat
// the device's, and the display hints must be whole numbers.
constexpr const char* kHubCheck = R"(
import json, sys
top = {'availability', 'availability_mode', 'availability_template', 'availability_topic',
       'default_entity_id', 'device', 'device_class', 'enabled_by_default', 'encoding',
       'entity_category', 'entity_picture', 'expire_after', 'force_update', 'icon',
       'json_attributes_template', 'json_attributes_topic', 'last_reset_value_template', 'name',
       'object_id', 'options', 'origin', 'payload_available', 'payload_not_available', 'platform',
       'qos', 'state_class', 'state_topic', 'suggested_display_precision', 'unique_id',
       'unit_of_measurement', 'value_template'}
nested = {'device': {'configuration_url', 'connections', 'hw_version', 'identifiers',
                     'manufacturer', 'model', 'model_id', 'name', 'serial_number',
                     'suggested_area', 'sw_version', 'via_device'},
          'origin': {'name', 'sw_version', 'support_url'}}
availability = {'payload_available', 'payload_not_available', 'topic', 'value_template'}
c = json.load(open(sys.argv[1]))
assert set(c) <= top, set(c) - top
for key, allowed in nested.items():
    assert set(c.get(key, {})) <= allowed, (key, set(c[key]) - allowed)
for a in c.get('availability', []):
    assert set(a) <= availability and 'topic' in a, a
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

TEST_F(PublishEndToEnd, TwoMachinesOnOnePrefixEachHaveAnAvailabilityOfTheirOwn) {
    const RecorderIdentity ofFirst = writeHistory(3);
    const std::string otherData = dir_.file("other");
    const RecorderIdentity ofSecond = writeHistory(3, otherData, 1700000100);
    const Topics first("t", "m1");
    const Topics second("t", "m2");
    const auto config = [](const std::vector<Message>& m, const RecorderIdentity& id) {
        return lastOf(m, discoveryTopic(kDefaultDiscoveryPrefix, id, Quantity::temperature));
    };
    Subscriber live(broker_->port(), "live", false);
    auto one = startWatch({}, {}, data_, "m1");
    auto two = startWatch({}, {}, otherData, "m2");
    ASSERT_TRUE(live.waitFor([&](const auto& m) {
        return lastOf(m, first.programAvailability()) == kOnline &&
               lastOf(m, second.programAvailability()) == kOnline && !config(m, ofFirst).empty() &&
               !config(m, ofSecond).empty();
    })) << one->output()
        << two->output();
    const std::vector<Message> seen = live.take();
    for (const auto& [id, own, other] :
         {std::tuple{ofFirst, first, second}, std::tuple{ofSecond, second, first}}) {
        EXPECT_NE(config(seen, id).find(own.programAvailability()), std::string::npos);
        EXPECT_EQ(config(seen, id).find(other.programAvailability()), std::string::npos);
    }
    two->stop(SIGKILL); // its last will
    ASSERT_TRUE(live.waitFor(
        [&](const auto& m) { return lastOf(m, second.programAvailability()) == kOffline; }));
    EXPECT_EQ(countOf(live.take(), first.programAvailability()), 0);
    EXPECT_EQ(one->stop(SIGTERM), 0);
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
    const auto download = [&](int count, bool continues) {
        DownloadedBatch batch;
        for (int i = 0; i < count; ++i) {
            HistoryRecord r;
            r.temperature = 500 + i % 300; // raw: tenths above -40 degrees
            r.humidity = static_cast<int8_t>(1 + i % 99);
            r.interval = 1;
            batch.records.push_back(r);
        }
        batch.continues = continues;
        batch.newNextAddress = 256 + 4 * count;
        return store.appendDownloaded(batch);
    };
    ASSERT_EQ(download(200, false), 1);
    RecorderIdentity identity;
    ASSERT_TRUE(registeredIdentity(ini, 0, identity));
    const std::string topic = Topics("t", kMachine).record(identity);
    Subscriber live(broker_->port(), "live", false);
    auto before = startWatch();
    ASSERT_TRUE(waitForPosition(200)) << before->output();
    EXPECT_EQ(before->stop(SIGTERM), 0);
    ASSERT_TRUE(live.waitFor([&](const auto& m) { return countOf(m, topic) == 200; }));
    live.take();

    clock.setUnixSeconds(kStart - 2 * 3600);
    ASSERT_EQ(download(1, true), 1);
    const RecordList retimed = store.withConnected(
        [](const RecorderSettings&, const RecordList& records) { return records; });
    ASSERT_EQ(retimed.size(), 201u);
    ASSERT_EQ(retimed.back().time(), clock.nowLocal()); // re-timed to end now
    auto after = startWatch();
    ASSERT_TRUE(waitForPosition(201)) << after->output();
    EXPECT_EQ(after->stop(SIGTERM), 0);
    const auto sent = payloadsOf(live.take(), topic);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(recordId(identityText(identity), retimed.back())), std::string::npos);
}

TEST_F(PublishEndToEnd, ABrokerThatLostItsRetainedStateGetsItBackAndANewBrokerTheHistory) {
    const auto volatileBroker = [this](const std::string& name) {
        std::filesystem::create_directories(dir_.file(name));
        broker_ = std::make_unique<testing::LocalBroker>(dir_.file(name));
        return broker_->start();
    };
    broker_->stop(SIGKILL);
    ASSERT_TRUE(volatileBroker("first"));
    const RecorderIdentity identity = writeHistory(50);
    const Topics topics("t", kMachine);
    auto watch = startWatch();
    ASSERT_TRUE(waitForPosition(50)) << watch->output();
    broker_->stop(SIGKILL);
    ASSERT_TRUE(broker_->start());
    Subscriber late(broker_->port(), "late", false);
    ASSERT_TRUE(late.waitFor([&](const auto& m) {
        return minuteOf(lastOf(m, topics.state(identity))) == 49;
    })) << watch->output();
    EXPECT_EQ(watch->stop(SIGTERM), 0);

    ASSERT_TRUE(volatileBroker("second"));
    Subscriber fresh(broker_->port(), "fresh", false);
    auto again = startWatch();
    ASSERT_TRUE(waitForPosition(50)) << again->output();
    EXPECT_TRUE(
        fresh.waitFor([&](const auto& m) { return countOf(m, topics.record(identity)) == 50; }));
    EXPECT_EQ(again->stop(SIGTERM), 0);
}

TEST_F(PublishEndToEnd, TheHubsBirthMessageGetsEveryConfigurationAndTheStateAgain) {
    const RecorderIdentity identity = writeHistory(5);
    const Topics topics("t", kMachine);
    const std::string configs[] = {discoveryTopic("ha", identity, Quantity::temperature),
                                   discoveryTopic("ha", identity, Quantity::humidity)};
    const auto everything = [&](const std::vector<Message>& m) {
        return countOf(m, configs[0]) > 0 && countOf(m, configs[1]) > 0 &&
               countOf(m, topics.state(identity)) > 0;
    };
    Subscriber live(broker_->port(), "hub", false);
    auto watch = startWatch({}, {"--mqtt-discovery-prefix=ha"});
    ASSERT_TRUE(live.waitFor(everything)) << watch->output();
    const std::vector<Message> first = live.take();
    for (const std::string& config : configs) {
        expectHubAccepts(lastOf(first, config), dir_.path());
    }
    live.publish(hubStatusTopic("ha"), kOnline);
    EXPECT_TRUE(live.waitFor(everything)) << watch->output();
    EXPECT_EQ(watch->stop(SIGTERM), 0);
}

TEST_F(PublishEndToEnd, StaleConfigurationsAreClearedWithoutDiscoveryAndWithAClearedHistory) {
    const RecorderIdentity identity = writeHistory(5);
    const Topics topics("t", kMachine);
    auto first = startWatch();
    ASSERT_TRUE(waitForPosition(5)) << first->output();
    EXPECT_EQ(first->stop(SIGTERM), 0);
    struct Case {
        const char* what;
        int records; // the history then
        std::vector<std::string> options;
    };
    for (const Case& c :
         {Case{"discovery off", 5, {"--mqtt-no-discovery"}}, Case{"history cleared", 0, {}}}) {
        writeHistory(c.records);
        Subscriber live(broker_->port(), "live", false);
        auto watch = startWatch({}, c.options);
        EXPECT_TRUE(live.waitFor([&](const auto& m) {
            for (const Quantity quantity : {Quantity::temperature, Quantity::humidity}) {
                const std::string topic =
                    discoveryTopic(kDefaultDiscoveryPrefix, identity, quantity);
                if (countOf(m, topic) == 0 || !lastOf(m, topic).empty()) {
                    return false;
                }
            }
            return c.records > 0 || (countOf(m, topics.state(identity)) > 0 &&
                                     lastOf(m, topics.state(identity)).empty());
        })) << c.what
            << watch->output();
        EXPECT_EQ(watch->stop(SIGTERM), 0) << c.what;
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

TEST_F(PublishEndToEnd, FilesOfTheTlsOptionsAreCheckedAtStartAndAUrlsPasswordNeverShown) {
    struct Case {
        std::vector<std::string> options;
        int status;
        const char* said;
    };
    const std::string missing = dir_.file("missing.pem");
    const std::string url = "--mqtt=mqtts://127.0.0.1:1";
    const Case cases[] = {
        {{url, "--mqtt-ca", missing}, 2, "--mqtt-ca: "},
        {{url, "--mqtt-cert", missing, "--mqtt-key", missing}, 2, "--mqtt-cert: "},
        {{"--mqtt=mqtt://ann:s3cr3t@host"}, 1, "VELDRIN_MQTT_PASSWORD"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> line = {testing::binaryPath("veldrin-cli"), "--data-dir",
                                         dir_.file("never"), "watch"};
        line.insert(line.end(), c.options.begin(), c.options.end());
        const testing::ProgramRun run = testing::runProgram(line, dir_.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("s3cr3t"), std::string::npos) << run.err;
        if (c.status == 2) {
            EXPECT_NE(run.err.find(missing + ": No such file"), std::string::npos) << run.err;
        }
    }
}

// The broker configuration shipped for consumers that must see every record: a persistent
// subscriber that was away while a backlog left gets all of it.
TEST_F(PublishEndToEnd, TheShippedBrokerConfigurationKeepsABacklogForAnAbsentConsumer) {
    constexpr int kBacklog = 5000;
    broker_->stop(SIGTERM);
    broker_ = std::make_unique<testing::LocalBroker>(
        dir_.path(), testing::readFile(testing::sourcePath("packaging/mosquitto/veldrin.conf")) +
                         "\npersistence_location " + dir_.path() + "/\n");
    ASSERT_TRUE(broker_->start());
    const RecorderIdentity identity = writeHistory(kBacklog);
    const std::string topic = Topics("t", kMachine).record(identity);
    {
        Subscriber away(broker_->port(), "consumer", true);
        away.waitFor([](const auto&) { return false; }, 1); // its subscription is made meanwhile
    }
    auto watch = startWatch();
    ASSERT_TRUE(waitForPosition(kBacklog)) << watch->output();
    EXPECT_EQ(watch->stop(SIGTERM), 0);
    Subscriber back(broker_->port(), "consumer", true);
    EXPECT_TRUE(back.waitFor([&](const auto& m) { return countOf(m, topic) == kBacklog; }))
        << countOf(back.take(), topic);
}

// A private authority made here, with certificates for the broker and for the client.
class PrivateAuthority {
public:
    explicit PrivateAuthority(std::string folder) : folder_(std::move(folder)) {
        ok_ = openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", path("ca.key"), "-out", path("ca.crt"), "-days", "2",
                       "-subj", "/CN=Test authority"});
    }
    // NAME.crt and NAME.key, made out for `altName` ("IP:127.0.0.1"), valid for `days` (0: expired
    // a second later).
    bool issue(const std::string& name, const std::string& altName, int days = 2) {
        testing::writeFile(path(name + ".ext"), "subjectAltName=" + altName + "\n");
        return ok_ &&
               openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-keyout", path(name + ".key"), "-out", path(name + ".csr"),
                        "-subj", "/CN=" + name}) &&
               openssl({"x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.crt"), "-CAkey",
                        path("ca.key"), "-CAcreateserial", "-out", path(name + ".crt"), "-days",
                        std::to_string(days), "-extfile", path(name + ".ext")});
    }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

private:
    bool openssl(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/openssl");
        return testing::runProgram(args, folder_).status == 0;
    }
    std::string folder_;
    bool ok_ = false;
};

TEST_F(PublishEndToEnd, TlsRefusalsAreNamedByTheirCauseAndAClientCertificateIsShown) {
    PrivateAuthority authority(dir_.path());
    ASSERT_TRUE(authority.issue("broker", "IP:127.0.0.1"));
    ASSERT_TRUE(authority.issue("elsewhere", "DNS:elsewhere.example"));
    ASSERT_TRUE(authority.issue("expired", "IP:127.0.0.1", 0));
    ASSERT_TRUE(authority.issue("client", "DNS:client.example"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // the expired one expires
    writeHistory(3);
    const std::vector<std::string> ca = {"--mqtt-ca", authority.path("ca.crt")};
    const std::vector<std::string> client = {"--mqtt-cert", authority.path("client.crt"),
                                             "--mqtt-key", authority.path("client.key")};
    struct Case {
        const char* certificate; // the broker's
        bool giveAuthority;
        bool giveClient;
        const char* said;
    };
    const Case cases[] = {
        {"elsewhere", true, true, "not made out for the host name 127.0.0.1"},
        {"expired", true, true, "certificate has expired"},
        {"broker", false, true, "unknown authority"},
        {"broker", true, false, "stay on disk"},
        {"broker", true, true, "publishing to"},
    };
    for (const Case& c : cases) {
        const std::string name = c.certificate;
        broker_ = std::make_unique<testing::LocalBroker>(
            dir_.path(), "cafile " + authority.path("ca.crt") + "\ncertfile " +
                             authority.path(name + ".crt") + "\nkeyfile " +
                             authority.path(name + ".key") + "\nrequire_certificate true\n");
        ASSERT_TRUE(broker_->start());
        std::vector<std::string> line = {
            testing::binaryPath("veldrin-cli"),
            "--data-dir=" + data_,
            "--device=socket:" + socket_,
            "--lang=0",
            "watch",
            "--mqtt=mqtts://127.0.0.1:" + std::to_string(broker_->port()) + "/t"};
        if (c.giveAuthority) {
            line.insert(line.end(), ca.begin(), ca.end());
        }
        if (c.giveClient) {
            line.insert(line.end(), client.begin(), client.end());
        }
        BackgroundProgram watch(line, dir_.file("tls.out"));
        EXPECT_TRUE(watch.waitForOutput(c.said)) << name << ": " << watch.output();
        EXPECT_EQ(watch.stop(SIGTERM), 0) << watch.output();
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
