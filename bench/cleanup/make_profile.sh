#!/usr/bin/env bash
# Builds a Firefox profile for the cleanup benchmark in HOME_DIR: profiles.ini, a cookies.sqlite of
# COOKIES cookies and a places.sqlite of PAGES pages with two visits each (about 350 MB for the
# default 780,000 pages), in Firefox's layout with its indexes and in WAL mode as Firefox keeps
# them.
#
# Usage: bench/cleanup/make_profile.sh HOME_DIR   (PAGES, COOKIES may be set in the environment)
set -euo pipefail

home=$1
pages=${PAGES:-780000}
cookies=${COOKIES:-20000}
profile=$home/.mozilla/firefox/bench.default-release
mkdir -p "$profile"
cat > "$home/.mozilla/firefox/profiles.ini" <<INI
[Profile0]
Name=default-release
IsRelative=1
Path=bench.default-release
Default=1
INI

sqlite3 "$profile/cookies.sqlite" <<SQL
PRAGMA journal_mode=WAL;
CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '',
  name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER,
  creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0,
  sameSite INTEGER DEFAULT 0, rawSameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0,
  CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes));
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $cookies)
INSERT INTO moz_cookies (id, name, value, host, path, expiry, lastAccessed, creationTime)
SELECT i, 'c' || i, hex(randomblob(16)), '.site' || (i % 3000) || '.example', '/p' || (i % 7),
       1900000000, 1700000000000000, 1700000000000000 FROM n;
SQL

sqlite3 "$profile/places.sqlite" <<SQL
PRAGMA journal_mode=WAL;
PRAGMA cache_size=-200000;
CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL,
  frecency INTEGER NOT NULL, UNIQUE (prefix, host));
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,
  rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL,
  typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER,
  guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL,
  description TEXT, preview_image_url TEXT, origin_id INTEGER REFERENCES moz_origins(id));
CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER,
  visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL,
  triggeringPlaceId INTEGER);
CREATE TABLE moz_inputhistory (place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL,
  use_count INTEGER, PRIMARY KEY (place_id, input));
CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,
  parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT,
  dateAdded INTEGER, lastModified INTEGER, guid TEXT);
CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT UNIQUE,
  place_id INTEGER, post_data TEXT);
CREATE TABLE moz_anno_attributes (id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL);
CREATE TABLE moz_annos (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL,
  anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0,
  expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0,
  lastModified INTEGER DEFAULT 0);
CREATE TABLE moz_places_metadata (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL,
  referrer_place_id INTEGER, created_at INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0, total_view_time INTEGER NOT NULL DEFAULT 0);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
INSERT INTO moz_origins SELECT i, 'https://', 'site' || i || '.example', 1 FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $pages)
INSERT INTO moz_places (id, url, title, rev_host, visit_count, frecency, last_visit_date, guid,
                        url_hash, origin_id)
SELECT i, 'https://site' || (i % 5000 + 1) || '.example/articles/' || i || '/' ||
          lower(hex(randomblob(24))) || '?ref=bench',
       'Page ' || i || ' ' || hex(randomblob(20)),
       'elpmaxe.' || (i % 5000 + 1) || 'etis.', 2, 100, 1700000000000000 + i,
       substr(hex(randomblob(9)), 1, 12), i * 7919, i % 5000 + 1 FROM n;
INSERT INTO moz_historyvisits (from_visit, place_id, visit_date, visit_type)
SELECT 0, id, 1700000000000000 + id, 1 FROM moz_places;
INSERT INTO moz_historyvisits (from_visit, place_id, visit_date, visit_type)
SELECT 0, id, 1700000000000001 + id, 1 FROM moz_places;
CREATE UNIQUE INDEX moz_places_url_hashindex_guid ON moz_places (guid);
CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash);
CREATE INDEX moz_places_hostindex ON moz_places (rev_host);
CREATE INDEX moz_places_lastvisitdateindex ON moz_places (last_visit_date);
CREATE INDEX moz_places_originidindex ON moz_places (origin_id);
CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);
CREATE INDEX moz_historyvisits_dateindex ON moz_historyvisits (visit_date);
CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);
CREATE INDEX moz_annos_placeattributeindex ON moz_annos (place_id, anno_attribute_id);
CREATE INDEX moz_places_metadata_placecreated_uniqindex ON moz_places_metadata (place_id);
PRAGMA wal_checkpoint(TRUNCATE);
SQL
