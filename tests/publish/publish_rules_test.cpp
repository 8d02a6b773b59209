// The pure rules of publishing: the broker URL, the JSON of a record and of a discovery
// configuration, the kept position, and the bookkeeping of what is in flight.

#include "publish/backlog.h"
#include "publish/broker_url.h"
#include "publish/messages.h"
#include "publish/published_position.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace veldrin::publish {
namespace {

TEST(BrokerUrl, ValidFormsGiveTheirPartsAndTheDefaults) {
    struct Case {
        const char* text;
        bool tls;
        const char* user;
        const char* host;
        int port;
        const char* prefix;
    };
    const Case cases[] = {
        {"mqtt://broker", false, "", "broker", 1883, "veldrin"},
        {"mqtts://broker.example.org", true, "", "broker.example.org", 8883, "veldrin"},
        {"mqtt://ann@10.0.0.5:1884/home/cellar", false, "ann", "10.0.0.5", 1884, "home/cellar"},
        {"mqtts://[::1]:9000/v", true, "", "::1", 9000, "v"},
        {"mqtt://a@b@host", false, "a@b", "host", 1883, "veldrin"},
    };
    for (const Case& c : cases) {
        const UrlParse parsed = parseBrokerUrl(c.text);
        ASSERT_TRUE(parsed.ok) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.url.tls, c.tls) << c.text;
        EXPECT_EQ(parsed.url.user, c.user) << c.text;
        EXPECT_EQ(parsed.url.host, c.host) << c.text;
        EXPECT_EQ(parsed.url.port, c.port) << c.text;
        EXPECT_EQ(parsed.url.prefix, c.prefix) << c.text;
    }
}

TEST(BrokerUrl, EachFaultIsNamed) {
    struct Case {
        const char* text;
        const char* named;
    };
    const Case cases[] = {
        {"http://broker", "mqtt://"},          {"mqtt://ann:secret@broker", "password"},
        {"mqtt://@broker", "user name"},       {"mqtt://:1883", "host name is missing"},
        {"mqtt://bro ker", "not a host name"}, {"mqtt://broker:0", "port"},
        {"mqtt://broker:65536", "port"},       {"mqtt://broker:12x", "port"},
        {"mqtt://[::1", "closing ]"},          {"mqtt://broker/", "prefix is empty"},
        {"mqtt://broker/a//b", "empty level"}, {"mqtt://broker/a/#", "wildcards"},
    };
    for (const Case& c : cases) {
        const UrlParse parsed = parseBrokerUrl(c.text);
        EXPECT_FALSE(parsed.ok) << c.text;
        EXPECT_NE(parsed.error.find(c.named), std::string::npos) << c.text << ": " << parsed.error;
    }
}

HistoryRecord recordAt(const DateTime& time, double temperature, int humidity, int interval = 1) {
    HistoryRecord record;
    record.setTime(time);
    record.temperature = temperature;
    record.humidity = static_cast<int8_t>(humidity);
    record.interval = interval;
    return record;
}

TEST(RecordJson, TimeCarriesTheOffsetOfItsOwnSeasonAndTextsAreEscaped) {
    testing::ScopedTimeZone berlin("Europe/Berlin");
    RecorderInfo info;
    info.number = 3;
    info.identity = RecorderIdentity{6, 2, 3};
    struct Case {
        DateTime time;
        double temperature;
        std::string description;
        std::string expected;
    };
    const Case cases[] = {
        {DateTime::fromFields(2026, 1, 15, 8, 5, 0), 236 * 0.1 - 40, "Cellar",
         R"({"id":"6,2,3@2026-01-15T08:05:00","recorder":3,"time":"2026-01-15T08:05:00+01:00",)"
         R"("temperature_c":-16.4,"humidity":55,"interval_min":1,"description":"Cellar"})"},
        {DateTime::fromFields(2026, 7, 1, 23, 59, 59), 21.000000000000004, "Say \"hi\"\\\n\xc3\xa4",
         R"({"id":"6,2,3@2026-07-01T23:59:59","recorder":3,"time":"2026-07-01T23:59:59+02:00",)"
         R"("temperature_c":21,"humidity":55,"interval_min":1,)"
         R"("description":"Say \"hi\"\\\u000a)"
         "\xc3\xa4\"}"},
        {DateTime::invalidValue(), 0.0, "",
         R"({"id":"6,2,3@invalid","recorder":3,"time":null,"temperature_c":0,"humidity":55,)"
         R"("interval_min":1,"description":""})"},
    };
    for (const Case& c : cases) {
        info.description = c.description;
        EXPECT_EQ(recordJson(info, recordAt(c.time, c.temperature, 55)), c.expected);
    }
}

TEST(DiscoveryJson, NamesTheStateTopicThisMachinesAvailabilityAndTheDevice) {
    RecorderInfo info;
    info.number = 4;
    info.identity = RecorderIdentity{6, 2, 3};
    info.versionMajor = 1;
    info.versionMinor = 7;
    info.intervalMinutes = 10;
    const Topics topics("home/v", topicLevel("cellar pc/2"));
    EXPECT_EQ(discoveryTopic("ha", info.identity, Quantity::humidity),
              "ha/sensor/veldrin_6_2_3_humidity/config");
    struct Case {
        Quantity quantity;
        const char* description;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {Quantity::temperature,
         "",
         {R"("unique_id":"veldrin_6_2_3_temperature")", R"("name":"Temperature")",
          R"("device_class":"temperature")", R"("state_class":"measurement")",
          R"("state_topic":"home/v/6,2,3/state")", R"("{{ value_json.temperature_c }}")",
          R"({"topic":"home/v/bridge/cellar_pc_2/availability"},)"
          R"({"topic":"home/v/6,2,3/availability"})",
          R"("identifiers":["veldrin_6_2_3"])", R"("sw_version":"1.7")",
          R"("suggested_display_precision":1)", R"("expire_after":1815)",
          R"("origin":{"name":"Veldrin","sw_version":")", R"("name":"Recorder 4")"}},
        {Quantity::humidity,
         "Attic",
         {R"("name":"Humidity")", R"("unit_of_measurement":"%")",
          R"("suggested_display_precision":0)", R"("name":"Attic")"}},
    };
    for (const Case& c : cases) {
        info.description = c.description;
        const std::string json = discoveryJson(info, c.quantity, topics);
        for (const std::string& part : c.parts) {
            EXPECT_NE(json.find(part), std::string::npos) << part << " in " << json;
        }
    }
}

RecordList history(int count, int firstMinute = 0) {
    RecordList records;
    for (int i = 0; i < count; ++i) {
        records.push_back(recordAt(DateTime::fromFields(2026, 3, 1).plusMinutes(firstMinute + i),
                                   20.0 + i * 0.1, 40 + i % 10));
    }
    return records;
}

TEST(PublishedPosition, ResumesOnlyWhereTheSameHistoryStillHoldsTheLastAcknowledgedRecord) {
    const RecordList kept = history(10);
    const PublishedPosition position = positionAfter("6,2,3", kept, 7);
    PublishedPosition decoded;
    ASSERT_TRUE(decodePosition(encodePosition(position), decoded));
    EXPECT_EQ(decoded, position);
    struct Case {
        const char* what;
        std::string identity;
        RecordList records;
        uint64_t expected;
    };
    RecordList replaced = history(12);
    replaced[3].humidity = 99;
    const Case cases[] = {
        {"grown", "6,2,3", history(12), 7},
        {"re-timed by a clock step back", "6,2,3", history(12, -120), 7},
        {"another recorder", "6,3,2", history(12), 0},
        {"cleared", "6,2,3", RecordList{}, 0},
        {"shorter", "6,2,3", history(6), 0},
        {"replaced", "6,2,3", replaced, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resumeIndex(decoded, c.identity, c.records), c.expected) << c.what;
    }
    // A file of the earlier version, without the digest: recognised by its last record's time.
    PublishedPosition legacy;
    ASSERT_TRUE(decodePosition("identity=6,2,3\nacknowledged=7\nlast=" +
                                   std::to_string(kept[6].time().linearSeconds()) + ",206,46\n",
                               legacy));
    EXPECT_EQ(resumeIndex(legacy, "6,2,3", history(12)), 7u);
    EXPECT_EQ(resumeIndex(legacy, "6,2,3", history(12, 30)), 0u);
    for (const char* damaged : {"", "identity=6,2,3\nacknowledged=x\nlast=1,2,3\n",
                                "identity=6,2,3\nacknowledged=4\n", "garbage"}) {
        EXPECT_FALSE(decodePosition(damaged, decoded)) << damaged;
    }
}

TEST(RecorderBacklog, ThePositionMovesOnlyOverAnUnbrokenRunOfAcknowledgements) {
    RecorderBacklog backlog;
    backlog.replaceRecords("6,2,3", history(5));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(backlog.takeNext(), static_cast<uint64_t>(i));
    }
    const uint64_t generation = backlog.generation();
    EXPECT_FALSE(backlog.acknowledge(generation, 1));
    EXPECT_FALSE(backlog.acknowledge(generation, 1)); // a second acknowledgement of the same
    EXPECT_TRUE(backlog.acknowledge(generation, 0));
    EXPECT_EQ(backlog.position().acknowledged, 2u);

    backlog.connectionLost(); // records 2 and 3 were in flight: sent again, in order
    EXPECT_FALSE(backlog.acknowledge(generation, 2));
    EXPECT_EQ(backlog.takeNext(), 2u);

    EXPECT_FALSE(backlog.replaceRecords("6,2,3", history(8))); // appended: progress kept
    EXPECT_EQ(backlog.takeNext(), 3u);
    EXPECT_TRUE(backlog.replaceRecords("6,2,3", history(3, 100))); // another history
    EXPECT_FALSE(backlog.acknowledge(generation, 2));              // late, of the old one
    EXPECT_EQ(backlog.position().acknowledged, 0u);
    EXPECT_EQ(backlog.takeNext(), 0u);
}

// Records 8 and 9 were in flight, 0 to 7 acknowledged, when the clock stepped back two hours:
// the store gave every record a new time, and record 10 came.
TEST(RecorderBacklog, ARecordKeepsTheIdOfItsFirstSendingWhenTheHistoryIsRetimed) {
    RecorderBacklog backlog;
    backlog.replaceRecords("6,2,3", history(10));
    for (uint64_t i = 0; i < 10; ++i) {
        backlog.idFor(backlog.takeNext(), backlog.record(i)); // sent
    }
    for (uint64_t i = 0; i < 8; ++i) {
        backlog.acknowledge(backlog.generation(), i);
    }
    EXPECT_FALSE(backlog.replaceRecords("6,2,3", history(11, -120)));
    backlog.connectionLost();
    const char* const expected[] = {"6,2,3@2026-03-01T00:07:00", "6,2,3@2026-03-01T00:08:00",
                                    "6,2,3@2026-03-01T00:09:00", "6,2,3@2026-02-28T22:10:00"};
    for (uint64_t index = 7; index < 11; ++index) {
        EXPECT_EQ(backlog.idFor(index, backlog.record(index)), expected[index - 7]) << index;
    }
}

TEST(RecorderBacklog, CaughtUpDropsTheCopyAndTheNextReadContinues) {
    RecorderBacklog backlog;
    backlog.restore(positionAfter("6,2,3", history(4), 4));
    EXPECT_FALSE(backlog.replaceRecords("6,2,3", history(4)));
    EXPECT_FALSE(backlog.hasPending());
    backlog.releaseIfCaughtUp();
    EXPECT_EQ(backlog.recordCount(), 0u);
    EXPECT_FALSE(backlog.replaceRecords("6,2,3", history(6)));
    EXPECT_EQ(backlog.takeNext(), 4u);
}

TEST(RetryPacer, PausesGrowFromOneToSixtySecondsAndAnOutageIsReportedOnce) {
    RetryPacer pacer;
    int64_t now = 0;
    EXPECT_TRUE(pacer.due(now));
    const int64_t expected[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(pacer.failed(now), i == 0);
        EXPECT_EQ(pacer.pauseMs(), expected[i]);
        EXPECT_FALSE(pacer.due(now + expected[i] - 1));
        now += expected[i];
        EXPECT_TRUE(pacer.due(now));
    }
    pacer.succeeded();
    EXPECT_TRUE(pacer.failed(now));
    EXPECT_EQ(pacer.pauseMs(), 1000);
}

} // namespace
} // namespace veldrin::publish
