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
        {DateTime::fromFields(2026, 7, 1, 23, 59, 59), 21.0, "Say \"hi\"\\\n\xc3\xa4",
         R"({"id":"6,2,3@2026-07-01T23:59:59","recorder":3,"time":"2026-07-01T23:59:59+02:00",)"
         R"("temperature_c":21.0,"humidity":55,"interval_min":1,)"
         R"("description":"Say \"hi\"\\\u000a)"
         "\xc3\xa4\"}"},
        {DateTime::invalidValue(), 0.0, "",
         R"({"id":"6,2,3@invalid","recorder":3,"time":null,"temperature_c":0.0,"humidity":55,)"
         R"("interval_min":1,"description":""})"},
    };
    for (const Case& c : cases) {
        info.description = c.description;
        EXPECT_EQ(recordJson(info, recordAt(c.time, c.temperature, 55)), c.expected);
    }
}

TEST(DiscoveryJson, NamesTheStateTopicBothAvailabilitiesAndTheDevice) {
    RecorderInfo info;
    info.number = 4;
    info.identity = RecorderIdentity{6, 2, 3};
    info.versionMajor = 1;
    info.versionMinor = 7;
    const Topics topics("home/v");
    EXPECT_EQ(discoveryTopic(info.identity, Quantity::humidity),
              "homeassistant/sensor/veldrin_6_2_3_humidity/config");
    const std::string unnamed = discoveryJson(info, Quantity::temperature, topics);
    for (const char* part :
         {R"("unique_id":"veldrin_6_2_3_temperature")", R"("name":"Recorder 4 temperature")",
          R"("device_class":"temperature")", R"("state_class":"measurement")",
          R"("state_topic":"home/v/6,2,3/state")", R"("{{ value_json.temperature_c }}")",
          R"({"topic":"home/v/availability"},{"topic":"home/v/6,2,3/availability"})",
          R"("identifiers":["veldrin_6_2_3"])", R"("sw_version":"1.7")"}) {
        EXPECT_NE(unnamed.find(part), std::string::npos) << part << " in " << unnamed;
    }
    info.description = "Attic";
    const std::string named = discoveryJson(info, Quantity::humidity, topics);
    EXPECT_NE(named.find(R"("name":"Attic humidity")"), std::string::npos) << named;
    EXPECT_NE(named.find(R"("unit_of_measurement":"%")"), std::string::npos) << named;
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
    const Case cases[] = {
        {"grown", "6,2,3", history(12), 7},        {"another recorder", "6,3,2", history(12), 0},
        {"cleared", "6,2,3", RecordList{}, 0},     {"shorter", "6,2,3", history(6), 0},
        {"replaced", "6,2,3", history(12, 30), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resumeIndex(decoded, c.identity, c.records), c.expected) << c.what;
    }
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
