// Calendar entries: their fields before and after a save, times through the file (also around
// daylight-saving changes), statuses, and the files they produce.
#include "PimTestSupport.h"

using namespace pimtest;

// Most tests here take the same path: open an adapter, make an entry, fill it, add it, then read
// it back and compare. Reading back through a second adapter makes the file, not memory, the
// source of the values.
class PimEntry : public PimDevice {
protected:
  // The entry saved, the store reopened by a new adapter, and the entry read back by its id.
  void reread(ICalendarEntry *saved, Ptr<ICalendarEntry> &read) {
    // This adapter ends with the method, while the entry lives on through the caller's Ptr.
    // Callers may therefore still change it and pass it to their own database.
    Ptr<IPimAdapter> adapter;
    ICalendarDatabase *database = open(adapter);
    // A failing ASSERT leaves only this method, not the test that called it, and needs a void
    // return type; hence the entry comes back through a parameter.
    ASSERT_NE(database, nullptr);
    Bstr id(idOf(saved).c_str());
    ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
    ASSERT_EQ(database->GetCalendarEntryById(id, read.out(), &result), S_OK);
    ASSERT_EQ(result, ECalendarDatabaseResult_SUCCESS);
  }
  // Sets a normal, busy entry and leaves location, notes, reminder and attendees alone. Tests that
  // want an all-day entry or another status must set it after this call, which would otherwise
  // overwrite it.
  static void fill(ICalendarEntry *entry, const char *subject, DATE start, DATE end) {
    Bstr text(subject);
    entry->put_subject(text);
    entry->put_startTime(start);
    entry->put_endTime(end);
    entry->put_eventType(ECalendarEventType_NORMAL);
    entry->put_status(ECalendarEntryStatus_BUSY);
  }
};

// Before the first save an entry reports id "0" and is not valid; adding it turns the same object
// into a valid entry with a real id.
TEST_F(PimEntry, NewEntryHasIdZeroNotValidAndNullTexts) {
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  Ptr<ICalendarEntry> entry;
  newEntry(database, entry);
  EXPECT_EQ(idOf(entry), "0");
  VARIANT_BOOL valid = VARIANT_TRUE;
  entry->get_entryIdIsValid(&valid);
  EXPECT_EQ(valid, VARIANT_FALSE);
  Bstr subject, location, notes;
  entry->get_subject(subject.out());
  entry->get_location(location.out());
  entry->get_notes(notes.out());
  // Texts that were not set are null, which is not the same as an empty string.
  EXPECT_TRUE(subject.isNull());
  EXPECT_TRUE(location.isNull());
  EXPECT_TRUE(notes.isNull());
  DATE start = 1, end = 1;
  entry->get_startTime(&start);
  entry->get_endTime(&end);
  // DATE 0.0 is midnight on 30 December 1899. A new entry holds it as local time, so the expected
  // value is that moment converted to UTC.
  EXPECT_NEAR(start, LUM_CTime::ConvertLocalTimeToUTC(0.0, 10), kTenth);
  // The end equals the start exactly, so a new entry has no length until its times are set.
  EXPECT_EQ(start, end);

  ASSERT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);
  entry->get_entryIdIsValid(&valid);
  EXPECT_EQ(valid, VARIANT_TRUE);
  EXPECT_NE(idOf(entry), "0");
}

// Times given to an entry come back from it, and from the file after a restart.
TEST_F(PimEntry, TimesSurviveTheEntryAndTheFileAlsoAroundDaylightSavingChanges) {
  // Times are in UTC. Around the repeated hour 00:30 and 01:30 UTC both read 02:30 on a local
  // clock, so an entry or file that kept only the local time would come back an hour off in one of
  // the two.
  struct Case {
    const char *name;
    DATE start;
    DATE end;
  } cases[] = {
      {"winter", utc(2026, 1, 15, 9, 0), utc(2026, 1, 15, 10, 30)},
      {"summer", utc(2026, 7, 1, 6, 15, 20), utc(2026, 7, 1, 8, 0)},
      // 25 October 2026: local 02:00 to 03:00 happens twice (UTC 00:00 to 02:00).
      {"first pass of the repeated hour", utc(2026, 10, 25, 0, 30), utc(2026, 10, 25, 0, 45)},
      {"second pass of the repeated hour", utc(2026, 10, 25, 1, 30), utc(2026, 10, 25, 1, 45)},
      {"across the repeated hour", utc(2026, 10, 25, 0, 30), utc(2026, 10, 25, 1, 30)},
      // 29 March 2026: local 02:00 to 03:00 does not happen (UTC 01:00).
      {"just before the skipped hour", utc(2026, 3, 29, 0, 59, 59), utc(2026, 3, 29, 1, 0)},
      {"just after the skipped hour", utc(2026, 3, 29, 1, 0), utc(2026, 3, 29, 1, 0, 1)},
  };
  // This adapter stays open for all cases, while reread opens further ones on the same file.
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ptr<ICalendarEntry> entry;
    newEntry(database, entry);
    // A DATE counts days, so 0.3 / 86400 is three tenths of a second. It shows that the entry
    // itself keeps fractions.
    fill(entry, c.name, c.start + 0.3 / 86400, c.end);
    DATE start = 0, end = 0;
    entry->get_startTime(&start);
    entry->get_endTime(&end);
    EXPECT_NEAR(start, c.start + 0.3 / 86400, kTenth);
    EXPECT_NEAR(end, c.end, kTenth);

    // Times in an iCalendar file have whole seconds, so the fraction is taken off before the save;
    // otherwise the comparison after reading would be out by 0.3 seconds.
    entry->put_startTime(c.start);
    ASSERT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);
    Ptr<ICalendarEntry> read;
    reread(entry, read);
    read->get_startTime(&start);
    read->get_endTime(&end);
    EXPECT_NEAR(start, c.start, kTenth);
    EXPECT_NEAR(end, c.end, kTenth);
  }
}

// The end of an all-day entry is the midnight after its last day: 4 May alone runs from 4 May
// 00:00 to 5 May 00:00, local time.
TEST_F(PimEntry, AllDayEntryEndsADayAfterItsStartAndKeepsItsDays) {
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  // The end read back has its own field because it can differ from the one given: an entry from 4
  // May to 4 May comes back ending on 5 May. The three days from 28 March last only 71 hours,
  // since 29 March has 23, so counting in steps of 24 hours would miss the last midnight.
  struct Case {
    const char *name;
    DATE start;
    DATE end;
    DATE readEnd;
  } cases[] = {
      {"one day", local(2026, 5, 4), local(2026, 5, 5), local(2026, 5, 5)},
      {"end equal to the start is one day", local(2026, 5, 4), local(2026, 5, 4), local(2026, 5, 5)},
      {"three days over the change to summer time", local(2026, 3, 28), local(2026, 3, 31), local(2026, 3, 31)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ptr<ICalendarEntry> entry;
    newEntry(database, entry);
    fill(entry, c.name, c.start, c.end);
    // Comes after fill, which sets the type to normal.
    entry->put_eventType(ECalendarEventType_ALL_DAY);
    ASSERT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);
    Ptr<ICalendarEntry> read;
    reread(entry, read);
    DATE start = 0, end = 0;
    ECalendarEventType type = ECalendarEventType_INVALID;
    read->get_startTime(&start);
    read->get_endTime(&end);
    read->get_eventType(&type);
    EXPECT_EQ(type, ECalendarEventType_ALL_DAY);
    EXPECT_NEAR(start, c.start, kTenth);
    EXPECT_NEAR(end, c.readEnd, kTenth);
  }
}

// Each of the four statuses is first saved with a new entry and then changed by updates, so both
// adding and updating are checked against the file.
TEST_F(PimEntry, StatusesTravelBothWays) {
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  for (ECalendarEntryStatus status : {ECalendarEntryStatus_FREE, ECalendarEntryStatus_BUSY,
                                      ECalendarEntryStatus_TENTATIVE, ECalendarEntryStatus_OUT_OF_OFFICE}) {
    SCOPED_TRACE(status);
    Ptr<ICalendarEntry> entry;
    newEntry(database, entry);
    fill(entry, "status", utc(2026, 2, 2, 9), utc(2026, 2, 2, 10));
    entry->put_status(status);
    ASSERT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);
    Ptr<ICalendarEntry> read;
    reread(entry, read);
    ECalendarEntryStatus readStatus = ECalendarEntryStatus_INVALID;
    read->get_status(&readStatus);
    EXPECT_EQ(readStatus, status);

    // And changed to every other status by an update.
    for (ECalendarEntryStatus next : {ECalendarEntryStatus_FREE, ECalendarEntryStatus_BUSY,
                                      ECalendarEntryStatus_TENTATIVE, ECalendarEntryStatus_OUT_OF_OFFICE}) {
      // The same object goes through all four updates, so each one starts from the status saved
      // before it. One of the four rounds sets the status the entry was created with.
      read->put_status(next);
      ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
      // The entry was read through reread's adapter but is saved through this test's database,
      // which must recognise it by its id.
      ASSERT_EQ(database->UpdateCalendarEntry(read, &result), S_OK);
      ASSERT_EQ(result, ECalendarDatabaseResult_SUCCESS);
      Ptr<ICalendarEntry> again;
      // Read from the file again, since asking the object just changed would only return what was
      // put in.
      reread(read, again);
      again->get_status(&readStatus);
      EXPECT_EQ(readStatus, next);
    }
  }
}

// The texts use characters with a meaning of their own in iCalendar: comma, semicolon, quote,
// backslash and line break. Each must be escaped on writing and restored on reading.
TEST_F(PimEntry, FieldsAttendeesAndReminderReadBack) {
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  Ptr<ICalendarEntry> entry;
  newEntry(database, entry);
  fill(entry, "Plan, review; and \"ship\"\u00e9", utc(2026, 4, 1, 8), utc(2026, 4, 1, 9));
  Bstr where("Room 4\\5"), notes("line one\r\nline two");
  entry->put_location(where);
  entry->put_notes(notes);
  entry->put_reminderOn(VARIANT_TRUE);
  entry->put_reminderLeadTimeMinutes(25);
  // The comma in this name matters for the file text checked at the end.
  Bstr a("Doe, Jane"), aMail("jane@example.org"), b("Bob"), bMail("bob@example.org");
  entry->AddAttendee(a, aMail, EAttendeeType_REQUIRED);
  entry->AddAttendee(b, bMail, EAttendeeType_OPTIONAL);
  ASSERT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);

  Ptr<ICalendarEntry> read;
  reread(entry, read);
  Bstr subject, location, readNotes;
  read->get_subject(subject.out());
  read->get_location(location.out());
  read->get_notes(readNotes.out());
  EXPECT_EQ(subject.utf8(), "Plan, review; and \"ship\"\u00e9");
  EXPECT_EQ(location.utf8(), "Room 4\\5");
  // The notes are expected back without any list of names, although the entry has attendees. The
  // all-day test in PimGolden expects such a list in front of them.
  EXPECT_EQ(readNotes.utf8(), "line one\r\nline two");
  VARIANT_BOOL reminder = VARIANT_FALSE;
  long lead = 0;
  read->get_reminderOn(&reminder);
  read->get_reminderLeadTimeMinutes(&lead);
  EXPECT_EQ(reminder, VARIANT_TRUE);
  EXPECT_EQ(lead, 25);

  // Switching the reminder off and dropping the attendees reaches the file too.
  read->put_reminderOn(VARIANT_FALSE);
  ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
  ASSERT_EQ(database->UpdateCalendarEntry(read, &result), S_OK);
  ASSERT_EQ(result, ECalendarDatabaseResult_SUCCESS);
  // A reminder is stored as a VALARM component inside its event, so with the reminder off none may
  // be left in the text.
  EXPECT_EQ(calendarText().find("BEGIN:VALARM"), std::string::npos);
  // The attendee is still in the file after the update. The name stands in quotes because a bare
  // comma would split the parameter into two values.
  EXPECT_NE(calendarText().find("CN=\"Doe, Jane\""), std::string::npos);
}

// Follows one entry through its states: not added, added, added again, removed. Update and removal
// need an entry that is in the database, and adding needs one that is not.
TEST_F(PimEntry, AddingTwiceAndChangingAnUnaddedEntryAreRefused) {
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  Ptr<ICalendarEntry> entry;
  newEntry(database, entry);
  ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
  EXPECT_EQ(database->UpdateCalendarEntry(entry, &result), S_OK);
  EXPECT_EQ(result, ECalendarDatabaseResult_NO_CORRESPONDING_ENTRY);
  EXPECT_EQ(database->RemoveCalendarEntry(entry, &result), S_OK);
  EXPECT_EQ(result, ECalendarDatabaseResult_NO_CORRESPONDING_ENTRY);
  // The refused calls must not have created the calendar file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(calendarFile()));

  fill(entry, "once", utc(2026, 6, 1, 9), utc(2026, 6, 1, 10));
  EXPECT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);
  EXPECT_EQ(add(database, entry), ECalendarDatabaseResult_ENTRY_ALREADY_IN_DATABASE);
  std::string text = calendarText();
  size_t events = 0;
  // Counts the events in the file itself; searching on from at + 1 keeps the loop from finding the
  // same place again.
  for (size_t at = text.find("BEGIN:VEVENT"); at != std::string::npos; at = text.find("BEGIN:VEVENT", at + 1))
    ++events;
  EXPECT_EQ(events, 1u);

  // Removed: its id is no longer valid and no longer found.
  EXPECT_EQ(database->RemoveCalendarEntry(entry, &result), S_OK);
  EXPECT_EQ(result, ECalendarDatabaseResult_SUCCESS);
  VARIANT_BOOL valid = VARIANT_TRUE;
  entry->get_entryIdIsValid(&valid);
  EXPECT_EQ(valid, VARIANT_FALSE);
  // Whatever id the removed entry now reports, looking it up must find nothing.
  Bstr id(idOf(entry).c_str());
  Ptr<ICalendarEntry> gone;
  EXPECT_EQ(database->GetCalendarEntryById(id, gone.out(), &result), S_OK);
  EXPECT_EQ(result, ECalendarDatabaseResult_NO_ITEM_FOUND);
  EXPECT_EQ(gone.get(), nullptr);
}

// Three entries are saved, then the adapter is closed and a new one must find them under the same
// ids.
TEST_F(PimEntry, IdsCountUpAndAreFoundAfterARestart) {
  // Declared outside the block so that the ids outlive the first adapter, which is released at the
  // block's end. That release is what makes the next open() a restart.
  std::string ids[3];
  {
    Ptr<IPimAdapter> adapter;
    ICalendarDatabase *database = open(adapter);
    ASSERT_NE(database, nullptr);
    for (int i = 0; i < 3; ++i) {
      Ptr<ICalendarEntry> entry;
      newEntry(database, entry);
      fill(entry, ("entry " + std::to_string(i)).c_str(), utc(2026, 6, 1 + i, 9), utc(2026, 6, 1 + i, 10));
      ASSERT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);
      ids[i] = idOf(entry);
    }
  }
  // Only the steps between the ids are checked, so the test does not depend on the number the
  // first entry gets.
  EXPECT_EQ(std::stoi(ids[1]), std::stoi(ids[0]) + 1);
  EXPECT_EQ(std::stoi(ids[2]), std::stoi(ids[1]) + 1);

  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  Ptr<ICalendarEntry> read;
  // The middle entry is asked for, so a look-up that just returned the first or the last one would
  // be noticed by its subject.
  Bstr id(ids[1].c_str());
  ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
  ASSERT_EQ(database->GetCalendarEntryById(id, read.out(), &result), S_OK);
  ASSERT_EQ(result, ECalendarDatabaseResult_SUCCESS);
  Bstr subject;
  read->get_subject(subject.out());
  EXPECT_EQ(subject.utf8(), "entry 1");
  EXPECT_EQ(idOf(read), ids[1]);

  // An id must be written exactly as the store gives it out. A lenient number parser would read "
  // 1", "+1", "01" and "1x" all as 1 and might find a real entry, and 99999999999 does not fit in
  // 32 bits and must not wrap round to another id.
  for (const char *unknown : {"999999", "abc", "", " 1", "+1", "01", "1x", "99999999999"}) {
    SCOPED_TRACE(unknown);
    Bstr text(unknown);
    Ptr<ICalendarEntry> none;
    result = ECalendarDatabaseResult_ERROR;
    EXPECT_EQ(database->GetCalendarEntryById(text, none.out(), &result), S_OK);
    EXPECT_EQ(result, ECalendarDatabaseResult_NO_ITEM_FOUND);
    EXPECT_EQ(none.get(), nullptr);
  }
}

// ---- files written for entries, against golden files (zone fixed; UIDs and stamps masked) ----

class PimGolden : public PimEntry {
protected:
  // Compares the whole calendar file with the stored one, after replacing the parts that change
  // from run to run. Call it after the last save of a test.
  void expectGolden(const char *name) {
    // Read before the file may be rewritten below. A run that writes changed golden files
    // therefore still fails against the old text, and the next run passes.
    std::string expected = readText(std::filesystem::path(PIM_TEST_DATA_DIR) / name);
    std::string actual = normalised(calendarText());
    // Only the presence of the variable counts; its value is not looked at.
    if (getenv("PIM_WRITE_GOLDEN"))
      writeText(std::filesystem::path(PIM_TEST_DATA_DIR) / name, actual);
    EXPECT_EQ(actual, expected) << name;
  }
};

TEST_F(PimGolden, NormalEntryWithTwoAttendeesAndAReminder) {
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  Ptr<ICalendarEntry> entry;
  newEntry(database, entry);
  // The times are given as local time, so the golden text holds only while the tests run in their
  // fixed zone. In July 10:00 there is 08:00 UTC.
  fill(entry, "Project review", local(2026, 7, 14, 10), local(2026, 7, 14, 11, 30));
  Bstr where("Room 2"), notes("Bring the figures.");
  entry->put_location(where);
  entry->put_notes(notes);
  entry->put_reminderOn(VARIANT_TRUE);
  entry->put_reminderLeadTimeMinutes(15);
  Bstr a("Ann Smith"), aMail("ann@example.org"), b("Bo Lee"), bMail("bo@example.org");
  entry->AddAttendee(a, aMail, EAttendeeType_REQUIRED);
  entry->AddAttendee(b, bMail, EAttendeeType_OPTIONAL);
  ASSERT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);
  expectGolden("normal-entry.ics");
}

// Notes read back from this entry start with a list of the attendees. Saving such an entry must
// not put a second list in front of the first, so it is read, saved unchanged and read again.
TEST_F(PimGolden, TentativeAllDayEntrySavedTwiceHasOneAttendeeBlock) {
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  Ptr<ICalendarEntry> entry;
  newEntry(database, entry);
  fill(entry, "Offsite", local(2026, 9, 3), local(2026, 9, 4));
  // Type and status are set after fill, which has just made the entry normal and busy.
  entry->put_eventType(ECalendarEventType_ALL_DAY);
  entry->put_status(ECalendarEntryStatus_TENTATIVE);
  Bstr notes("Bus at 8.");
  entry->put_notes(notes);
  Bstr a("Ann Smith"), aMail("ann@example.org"), b("Bo Lee"), bMail("bo@example.org");
  entry->AddAttendee(a, aMail, EAttendeeType_REQUIRED);
  entry->AddAttendee(b, bMail, EAttendeeType_REQUIRED);
  ASSERT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);

  Ptr<ICalendarEntry> read;
  Bstr id(idOf(entry).c_str());
  ECalendarDatabaseResult result = ECalendarDatabaseResult_ERROR;
  // Read through the same database, not through reread, so this test covers an update without a
  // restart in between.
  ASSERT_EQ(database->GetCalendarEntryById(id, read.out(), &result), S_OK);
  Bstr body;
  read->get_notes(body.out());
  // The list and the notes are joined into one text, with CRLF line ends and three spaces before
  // each line of content.
  EXPECT_EQ(body.utf8(), "Attendees:\r\n   Ann Smith,\r\n   Bo Lee\r\n\r\nNotes:\r\n   Bus at 8.");
  ASSERT_EQ(database->UpdateCalendarEntry(read, &result), S_OK);
  ASSERT_EQ(result, ECalendarDatabaseResult_SUCCESS);
  // Read back, it still holds one block.
  Ptr<ICalendarEntry> again;
  ASSERT_EQ(database->GetCalendarEntryById(id, again.out(), &result), S_OK);
  again->get_notes(body.out());
  EXPECT_EQ(body.utf8(), "Attendees:\r\n   Ann Smith,\r\n   Bo Lee\r\n\r\nNotes:\r\n   Bus at 8.");
  // Compared only after the second save, so the golden file shows the result of the update and not
  // of the first add.
  expectGolden("tentative-all-day.ics");
}

TEST_F(PimGolden, OutOfOfficeEntry) {
  Ptr<IPimAdapter> adapter;
  ICalendarDatabase *database = open(adapter);
  ASSERT_NE(database, nullptr);
  Ptr<ICalendarEntry> entry;
  newEntry(database, entry);
  // In November the zone is back on winter time, so 14:00 local is 13:00 UTC, one hour from UTC
  // instead of the two in the July entry.
  fill(entry, "Dentist", local(2026, 11, 2, 14), local(2026, 11, 2, 15));
  entry->put_status(ECalendarEntryStatus_OUT_OF_OFFICE);
  ASSERT_EQ(add(database, entry), ECalendarDatabaseResult_SUCCESS);
  expectGolden("out-of-office.ics");
}
