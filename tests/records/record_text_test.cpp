// The records' text forms: times, ids, CSV, the report, a store's shown name, and the
// messages column.
#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <set>
#include <tuple>

#include "records/crc32_text.h"
#include "records/record_csv.h"
#include "records/record_messages.h"
#include "records/record_report.h"
#include "records/record_store.h"
#include "records/record_time.h"
#include "records/uuid.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr int64_t kDay0 = 1796688000000;  // 2026-12-08T00:00:00Z

TEST(RecordTimeTest, UtcTimesAreShownToTheMillisecond) {
  EXPECT_EQ(IsoUtcMs(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(IsoUtcMs(-1), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(IsoUtcMs(kDay0 + 4 * 3600000 + 25 * 60000 + 52123), "2026-12-08T04:25:52.123Z");
  EXPECT_EQ(IsoUtcMs(1709164800000), "2024-02-29T00:00:00.000Z");
  EXPECT_EQ(IsoUtcMs(-62167219200000), "0000-01-01T00:00:00.000Z");
  EXPECT_EQ(IsoUtcMs(-62167219200001), "-001-12-31T23:59:59.999Z");
  EXPECT_EQ(IsoUtcMs(253402300799999), "9999-12-31T23:59:59.999Z");
  EXPECT_EQ(IsoUtcMs(253402300800000), "10000-01-01T00:00:00.000Z");
  const int64_t now = NowUtcMs();
  int64_t back = 0;
  std::string error;
  ASSERT_TRUE(ParseTimeBound(IsoUtcMs(now), back, error)) << error;
  EXPECT_EQ(back, now);
}

TEST(RecordTimeTest, BoundsAreReadAsUtcUnlessTheyNameAnOffset) {
  const std::pair<const char*, int64_t> accepted[] = {
      {"2026-12-08", kDay0},
      {"2026-12-08T06:00", kDay0 + 6 * 3600000},
      {"2026-12-08 06:00:07", kDay0 + 6 * 3600000 + 7000},
      {"2026-12-08T06:00:00.5", kDay0 + 6 * 3600000 + 500},
      {"2026-12-08T06:00:00.123Z", kDay0 + 6 * 3600000 + 123},
      {"2026-12-08T06:00+01:00", kDay0 + 5 * 3600000},
      {"2026-12-08T00:00-05:30", kDay0 + 5 * 3600000 + 30 * 60000},
      {"2024-02-29", 1709164800000},
  };
  for (const auto& [text, expected] : accepted) {
    int64_t ms = 0;
    std::string error;
    EXPECT_TRUE(ParseTimeBound(text, ms, error)) << text << ": " << error;
    EXPECT_EQ(ms, expected) << text;
  }
  for (const char* text : {"", "2026-12-8", "2026-13-01", "2026-02-29", "2026-12-08T24:00",
                           "2026-12-08T06:60", "2026-12-08T06", "2026-12-08T06:00:00.",
                           "2026-12-08T06:00:00.1234", "2026-12-08Z", "2026-12-08T06:00+0100",
                           "2026-12-08T06:00+01", "08.12.2026", "2026-12-08T06:00 later",
                           "yesterday"}) {
    int64_t ms = 42;
    std::string error;
    EXPECT_FALSE(ParseTimeBound(text, ms, error)) << text;
    EXPECT_EQ(ms, 42) << text;
    EXPECT_NE(error.find("not a time"), std::string::npos) << text << ": " << error;
  }
}

TEST(UuidTest, IdsAreRandomVersion4InLowerCase) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = NewUuidV4();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

DeviceRecord FailedRecord() {
  DeviceRecord record;
  record.id = "1b4e28ba-2fa1-4d2e-883f-0016d3cca427";
  record.startMs = kDay0 + 1;
  record.endMs = kDay0 + 2011;
  record.pc = "line \"pc\", 1";
  record.port = "/dev/ttyUSB0";
  record.product = "acme-probe";
  record.fwflashVersion = "1.1.0";
  record.firmwareSize = 3612;
  record.firmwareCrc32 = 0x3520737B;
  record.imageCrc32 = 0xABCD;
  record.serial = 9223372036854775807;
  record.step = "read-byte";
  record.byte = 51;
  record.bytes = 50;
  record.seconds = 2.005;  // below 2.005 as a double: 2.00
  record.syncAcknowledged = true;
  record.messages = {"Cannot read from comm port!", "line\r\nbreak"};
  return record;
}

TEST(Crc32TextTest, EveryCrcHasEightUpperCaseHexDigits) {
  EXPECT_EQ(Crc32Text(0), "0x00000000");
  EXPECT_EQ(Crc32Text(0xABCD), "0x0000ABCD");
  EXPECT_EQ(Crc32Text(0xFFFFFFFF), "0xFFFFFFFF");
}

TEST(RecordCsvTest, RowsQuoteWhatNeedsItAndShowEachFieldInItsForm) {
  EXPECT_EQ(CsvHeaderRow(),
            "id,start,end,pc,port,product,fwflash_version,firmware_size,firmware_crc32,"
            "image_crc32,serial,result,step,byte,bytes,seconds,sync_acknowledged,messages,"
            "job_sha256,fields,protocol,baud\r\n");
  EXPECT_EQ(CsvRow(FailedRecord()),
            "1b4e28ba-2fa1-4d2e-883f-0016d3cca427,2026-12-08T00:00:00.001Z,"
            "2026-12-08T00:00:02.011Z,\"line \"\"pc\"\", 1\",/dev/ttyUSB0,acme-probe,1.1.0,3612,"
            "0x3520737B,0x0000ABCD,9223372036854775807,failed,read-byte,51,50,2.00,true,"
            "\"Cannot read from comm port! / line\r\nbreak\",,{},1,9600\r\n");

  DeviceRecord passed = FailedRecord();
  passed.pc = "pc";
  passed.ok = true;
  passed.step = "";
  passed.byte = 0;
  passed.serial.reset();
  passed.seconds = 11.626;
  passed.syncAcknowledged = false;
  passed.messages.clear();
  passed.protocol = 2;
  passed.baud = 921600;
  EXPECT_EQ(CsvRow(passed),
            "1b4e28ba-2fa1-4d2e-883f-0016d3cca427,2026-12-08T00:00:00.001Z,"
            "2026-12-08T00:00:02.011Z,pc,/dev/ttyUSB0,acme-probe,1.1.0,3612,0x3520737B,"
            "0x0000ABCD,,ok,,,50,11.63,false,,,{},2,921600\r\n");

  DeviceRecord interrupted = FailedRecord();
  interrupted.endMs.reset();
  interrupted.step = kInterruptedStep;
  interrupted.messages = {"a,b"};
  const std::string row = CsvRow(interrupted);
  EXPECT_NE(row.find(".001Z,,\"line"), std::string::npos) << row;  // no end
  EXPECT_NE(row.find(",interrupted,"), std::string::npos) << row;
  EXPECT_NE(row.find(",\"a,b\",,{},1,9600\r\n"), std::string::npos) << row;
  // A job's identity and fields: the JSON object quoted as one CSV field.
  interrupted.jobSha256 = std::string(64, 'a');
  interrupted.fields = R"({"serial":"7","password":"sha256:0123456789abcdef"})";
  EXPECT_NE(CsvRow(interrupted).find(",\"a,b\"," + std::string(64, 'a') +
                                     ",\"{\"\"serial\"\":\"\"7\"\",\"\"password\"\":\"\"sha256:0123456789abcdef\"\"}\",1,9600\r\n"),
            std::string::npos)
      << CsvRow(interrupted);
}

TEST(RecordCsvTest, AStoreWithoutRecordsInRangeGivesTheHeaderAlone) {
  ScratchDir scratch("fwcsv");
  std::string error, csv;
  std::unique_ptr<RecordStore> store = OpenRecordStore("sqlite:" + scratch.Path() + "/r.sqlite", error);
  ASSERT_NE(store, nullptr) << error;
  ASSERT_TRUE(store->SaveRecord(FailedRecord(), error)) << error;
  ASSERT_TRUE(WriteRecordsCsv(*store, 0, kDay0, [&](const std::string& text) { csv += text; }, error));
  EXPECT_EQ(csv, CsvHeaderRow());
  csv.clear();
  ASSERT_TRUE(WriteRecordsCsv(*store, kDay0, kDay0 + 2, [&](const std::string& text) { csv += text; }, error));
  EXPECT_EQ(csv, CsvHeaderRow() + CsvRow(FailedRecord()));
}

TEST(RecordReportTest, TheReportGivesYieldsPerProductAndStationFailuresAndSerials) {
  RecordSummary summary;
  summary.total = {2, 1};
  summary.products = {{"acme-probe", 3612, 0x3520737B, {2, 1}}};
  summary.stations = {{"pc-1", "/dev/ttyUSB0", {2, 0}}, {"pc-1", "/dev/ttyUSB1", {0, 1}}};
  summary.failedSteps = {{"read-byte", 1}};
  summary.lowestSerial = 7000;
  summary.highestSerial = 7002;
  summary.serials = 3;
  const std::string report = FormatReport(summary, kDay0, kDay0 + 86400000);
  for (const char* line : {"Records from 2026-12-08T00:00:00.000Z to before 2026-12-09T00:00:00.000Z\n",
                           "3 devices: 2 passed, 1 failed, yield 66.7 %\n",
                           "  acme-probe, 3612 bytes, CRC-32 0x3520737B: 2 passed, 1 failed, yield 66.7 %\n",
                           "  pc-1 /dev/ttyUSB0: 2 passed, 0 failed, yield 100.0 %\n",
                           "  pc-1 /dev/ttyUSB1: 0 passed, 1 failed, yield 0.0 %\n",
                           "  read-byte: 1\n", "Serial numbers: 7000 to 7002, on 3 records\n"}) {
    EXPECT_NE(report.find(line), std::string::npos) << "missing: " << line << "in:\n" << report;
  }
  EXPECT_EQ(FormatReport(RecordSummary(), std::numeric_limits<int64_t>::min(),
                         std::numeric_limits<int64_t>::max()),
            "Records of all times\nNo records.\n");
}

// A target names its engine and what it opens: a server's URI whole, a file's path
// without "sqlite:"; any other "scheme://" stays a path, which the opening refuses.
TEST(StoreTargetTest, ATargetIsAServersWholeUriOrAFilesPath) {
  using Engine = StoreTarget::Engine;
  const std::tuple<const char*, Engine, const char*, bool> parsed[] = {
      {"postgresql://line@db/records", Engine::Postgres, "postgresql://line@db/records", false},
      {"postgres://db/x", Engine::Postgres, "postgres://db/x", false},
      {"sqlite:postgres://db/x", Engine::Sqlite, "postgres://db/x", true},
      {"sqlite:records.sqlite", Engine::Sqlite, "records.sqlite", true},
      {"records.sqlite", Engine::Sqlite, "records.sqlite", false},
      {"sqlite:", Engine::Sqlite, "", true},
      {"mysql://db/x", Engine::Sqlite, "mysql://db/x", false},
  };
  for (const auto& [text, engine, location, prefixed] : parsed) {
    const StoreTarget target = ParseStoreTarget(text);
    EXPECT_EQ(target.engine, engine) << text;
    EXPECT_EQ(target.location, location) << text;
    EXPECT_EQ(target.prefixed, prefixed) << text;
  }
}

TEST(StoreTargetTest, AShownTargetHoldsNoPassword) {
  const std::pair<const char*, const char*> shown[] = {
      {"postgresql://line:s3cr%40t@db.example:5432/records", "postgresql://line@db.example:5432/records"},
      {"postgres://line@db/records?password=s3cret&sslmode=require", "postgres://line@db/records?sslmode=require"},
      {"postgresql:///records?host=/tmp/pg&pass%77ord=s3cret", "postgresql:///records?host=/tmp/pg"},
      {"postgresql://:only@db/", "postgresql://db/"},
      {"records.sqlite", "records.sqlite"},
      {"sqlite:/var/lib/fwflash/records.sqlite", "sqlite:/var/lib/fwflash/records.sqlite"},
  };
  for (const auto& [target, name] : shown) EXPECT_EQ(StoreTargetName(target), name);
  EXPECT_TRUE(IsPostgresTarget("postgres://db/x"));
  EXPECT_FALSE(IsPostgresTarget("records.sqlite"));
  std::string error;
  OpenProblem problem = OpenProblem::None;
  EXPECT_EQ(OpenRecordStore("mysql://line:s3cret@db/x", error, &problem), nullptr);
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  EXPECT_EQ(problem, OpenProblem::Refused);
  EXPECT_EQ(OpenRecordStore("/no/such/folder/records.sqlite", error, &problem), nullptr);
  EXPECT_NE(error.find("/no/such/folder/records.sqlite"), std::string::npos) << error;
}

TEST(RecordMessagesTest, AnyMessagesComeBackExactlyAndInOrder) {
  const std::vector<std::vector<std::string>> lists = {
      {}, {""}, {"one"}, {"a, \"b\"", "back\\slash", "line\r\nbreak\ttab", std::string("nul\0!", 5),
                         "ünïcödé", " / ", "]", "\x1f"}};
  for (const auto& messages : lists) {
    std::vector<std::string> back = {"stale"};
    EXPECT_TRUE(DecodeMessages(EncodeMessages(messages), back)) << EncodeMessages(messages);
    EXPECT_EQ(back, messages);
  }
  std::vector<std::string> back;
  for (const char* broken : {"", "[", "[\"a\"", "[\"a\",]", "[\"\\u12\"]", "x[]", "[]x"})
    EXPECT_FALSE(DecodeMessages(broken, back)) << broken;
}

}  // namespace
