-- Every statement a new database gets on the embedded store, in the order they run
-- (Database::initialisationBatch). Written by tests/core/tst_schema.cpp: do not edit.

create table Jobs(sJobNum TEXT COLLATE NOCASE primary key not null check(length(sJobNum) <=
    50),sJobName TEXT COLLATE NOCASE not null check(length(sJobName) <= 50));

create table WkInfo(sWkNums TEXT COLLATE NOCASE primary key not null check(length(sWkNums) <=
    50),sWkName TEXT COLLATE NOCASE not null check(length(sWkName) <= 50),sWkSex TEXT COLLATE NOCASE
    not null check(length(sWkSex) <= 50),sWkJobNum TEXT COLLATE NOCASE not null
    check(length(sWkJobNum) <= 50),WkPhoto BLOB);

create table Scores(sWkNum TEXT COLLATE NOCASE not null check(length(sWkNum) <= 50),sWkJobNum TEXT
    COLLATE NOCASE not null check(length(sWkJobNum) <= 50),iWkScore NUMERIC not null,sClIP TEXT
    COLLATE NOCASE not null check(length(sClIP) <= 50),sMemo TEXT,dtDateTime TEXT not null);

create unique index ux_jobs_number on Jobs(rtrim(sJobNum) collate nocase);

create unique index ux_wkinfo_number on WkInfo(rtrim(sWkNums) collate nocase);

create index if not exists ix_scores_member on Scores(sWkNum, dtDateTime, sClIP);

create index if not exists ix_scores_low on Scores(iWkScore, dtDateTime) where iWkScore <= 4;

insert into jobs values('001','收银员');

insert into jobs values('002','网管');

insert into jobs values('003','技术员');

create table if not exists RatingSettings(name TEXT COLLATE NOCASE primary key not null, value TEXT
    not null) without rowid;

create table if not exists RatingMarks(sWkNum TEXT COLLATE NOCASE not null, sClIP TEXT COLLATE
    NOCASE not null, dtDateTime TEXT not null, setAside INTEGER not null, reason TEXT not null,
    account TEXT not null, changedAt TEXT not null, primary key(sWkNum, sClIP, dtDateTime)) without
    rowid;

create table if not exists RatingCases(sWkNum TEXT COLLATE NOCASE not null, sClIP TEXT COLLATE
    NOCASE not null, dtDateTime TEXT not null, state TEXT not null, note TEXT not null, account TEXT
    not null, changedAt TEXT not null, primary key(sWkNum, sClIP, dtDateTime)) without rowid;

create table if not exists RatingTrail(id INTEGER primary key, at TEXT not null default
    (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime')), login TEXT, account TEXT not null, sWkNum
    TEXT COLLATE NOCASE not null, sClIP TEXT COLLATE NOCASE not null, dtDateTime TEXT not null, what
    TEXT not null, oldState TEXT, newState TEXT, note TEXT not null);

create index if not exists ix_ratingtrail_rating on RatingTrail(sWkNum, sClIP, dtDateTime);

create trigger if not exists tr_ratingtrail_fixed_update before update on RatingTrail begin select
    raise(abort, 'The trail of the follow-up is never changed.'); end;

create trigger if not exists tr_ratingtrail_fixed_delete before delete on RatingTrail begin select
    raise(abort, 'The trail of the follow-up is never changed.'); end;

create trigger if not exists tr_ratingmarks_trail_insert after insert on RatingMarks begin insert
    into RatingTrail(login, account, sWkNum, sClIP, dtDateTime, what, oldState, newState, note)
    values(null, new.account, new.sWkNum, new.sClIP, new.dtDateTime, 'mark', 'valid', case when
    new.setAside then 'setAside' else 'valid' end, new.reason); end;

create trigger if not exists tr_ratingmarks_trail_update after update on RatingMarks when
    old.setAside is not new.setAside begin insert into RatingTrail(login, account, sWkNum, sClIP,
    dtDateTime, what, oldState, newState, note) values(null, new.account, new.sWkNum, new.sClIP,
    new.dtDateTime, 'mark', case when old.setAside then 'setAside' else 'valid' end, case when
    new.setAside then 'setAside' else 'valid' end, new.reason); end;

create trigger if not exists tr_ratingmarks_trail_delete after delete on RatingMarks begin insert
    into RatingTrail(login, account, sWkNum, sClIP, dtDateTime, what, oldState, newState, note)
    values(null, '', old.sWkNum, old.sClIP, old.dtDateTime, 'removed', case when old.setAside then
    'setAside' else 'valid' end, null, ''); end;

create trigger if not exists tr_ratingcases_trail_insert after insert on RatingCases begin insert
    into RatingTrail(login, account, sWkNum, sClIP, dtDateTime, what, oldState, newState, note)
    values(null, new.account, new.sWkNum, new.sClIP, new.dtDateTime, 'case', 'open', new.state,
    new.note); end;

create trigger if not exists tr_ratingcases_trail_update after update on RatingCases when old.state
    is not new.state or old.note is not new.note begin insert into RatingTrail(login, account,
    sWkNum, sClIP, dtDateTime, what, oldState, newState, note) values(null, new.account, new.sWkNum,
    new.sClIP, new.dtDateTime, 'case', old.state, new.state, new.note); end;

create trigger if not exists tr_ratingcases_trail_delete after delete on RatingCases begin insert
    into RatingTrail(login, account, sWkNum, sClIP, dtDateTime, what, oldState, newState, note)
    values(null, '', old.sWkNum, old.sClIP, old.dtDateTime, 'removed', old.state, null, ''); end;

create table RatingDays(day TEXT not null,sWkNum TEXT COLLATE NOCASE not null,sWkJobNum TEXT COLLATE
    NOCASE not null,ratings INTEGER not null,total NUMERIC not null,score0 INTEGER not null,score1
    INTEGER not null,score2 INTEGER not null,score3 INTEGER not null,score4 INTEGER not null,score5
    INTEGER not null,lastRating TEXT not null,primary key(day, sWkNum, sWkJobNum)) without rowid;

create index ix_ratingdays_staff on RatingDays(sWkNum, sWkJobNum, day);

create table RatingMonths(month TEXT not null,sWkNum TEXT COLLATE NOCASE not null,sWkJobNum TEXT
    COLLATE NOCASE not null,ratings INTEGER not null,total NUMERIC not null,score0 INTEGER not
    null,score1 INTEGER not null,score2 INTEGER not null,score3 INTEGER not null,score4 INTEGER not
    null,score5 INTEGER not null,lastRating TEXT not null,primary key(month, sWkNum, sWkJobNum))
    without rowid;

create table RatingJobDays(day TEXT not null, sWkJobNum TEXT COLLATE NOCASE not null, ratings
    INTEGER not null, total NUMERIC not null, primary key(day, sWkJobNum)) without rowid;

create trigger tr_scores_tally_insert after insert on Scores begin insert into RatingDays(day,
    sWkNum, sWkJobNum, ratings, total, score0, score1, score2, score3, score4, score5, lastRating)
    select substr(new.dtDateTime, 1, 10), new.sWkNum, new.sWkJobNum, 1, new.iWkScore + 0,
    new.iWkScore = 0, new.iWkScore = 1, new.iWkScore = 2, new.iWkScore = 3, new.iWkScore = 4,
    new.iWkScore = 5, new.dtDateTime where 1 and not exists (select 1 from RatingMarks as m where
    m.setAside and new.sWkNum = m.sWkNum and new.sClIP = m.sClIP and new.dtDateTime = m.dtDateTime)
    on conflict(day, sWkNum, sWkJobNum) do update set ratings = RatingDays.ratings +
    excluded.ratings, total = RatingDays.total + excluded.total, score0 = RatingDays.score0 +
    excluded.score0, score1 = RatingDays.score1 + excluded.score1, score2 = RatingDays.score2 +
    excluded.score2, score3 = RatingDays.score3 + excluded.score3, score4 = RatingDays.score4 +
    excluded.score4, score5 = RatingDays.score5 + excluded.score5, lastRating =
    max(RatingDays.lastRating, excluded.lastRating); insert into RatingMonths(month, sWkNum,
    sWkJobNum, ratings, total, score0, score1, score2, score3, score4, score5, lastRating) select
    substr(new.dtDateTime, 1, 7) || '-01', new.sWkNum, new.sWkJobNum, 1, new.iWkScore + 0,
    new.iWkScore = 0, new.iWkScore = 1, new.iWkScore = 2, new.iWkScore = 3, new.iWkScore = 4,
    new.iWkScore = 5, new.dtDateTime where 1 and not exists (select 1 from RatingMarks as m where
    m.setAside and new.sWkNum = m.sWkNum and new.sClIP = m.sClIP and new.dtDateTime = m.dtDateTime)
    on conflict(month, sWkNum, sWkJobNum) do update set ratings = RatingMonths.ratings +
    excluded.ratings, total = RatingMonths.total + excluded.total, score0 = RatingMonths.score0 +
    excluded.score0, score1 = RatingMonths.score1 + excluded.score1, score2 = RatingMonths.score2 +
    excluded.score2, score3 = RatingMonths.score3 + excluded.score3, score4 = RatingMonths.score4 +
    excluded.score4, score5 = RatingMonths.score5 + excluded.score5, lastRating =
    max(RatingMonths.lastRating, excluded.lastRating); insert into RatingJobDays(day, sWkJobNum,
    ratings, total) select substr(new.dtDateTime, 1, 10), new.sWkJobNum, 1, new.iWkScore + 0 where 1
    on conflict(day, sWkJobNum) do update set ratings = RatingJobDays.ratings + 1, total =
    RatingJobDays.total + excluded.total; end;

create trigger tr_scores_tally_delete after delete on Scores begin update RatingDays set ratings =
    ratings - 1, total = case when (old.iWkScore + 0) between 0 and 5 then total - (old.iWkScore +
    0) else (select coalesce(sum(s.iWkScore + 0), 0) from Scores as s where s.sWkNum =
    RatingDays.sWkNum and s.dtDateTime >= RatingDays.day and s.sWkJobNum = RatingDays.sWkJobNum and
    substr(s.dtDateTime, 1, 10) = RatingDays.day and 1 and not exists (select 1 from RatingMarks as
    m where m.setAside and s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and s.dtDateTime =
    m.dtDateTime)) end, score0 = score0 - (old.iWkScore = 0), score1 = score1 - (old.iWkScore = 1),
    score2 = score2 - (old.iWkScore = 2), score3 = score3 - (old.iWkScore = 3), score4 = score4 -
    (old.iWkScore = 4), score5 = score5 - (old.iWkScore = 5), lastRating = case when lastRating >
    old.dtDateTime then lastRating else coalesce((select s.dtDateTime from Scores as s where
    s.sWkNum = RatingDays.sWkNum and s.dtDateTime >= RatingDays.day and s.sWkJobNum =
    RatingDays.sWkJobNum and substr(s.dtDateTime, 1, 10) = RatingDays.day and 1 and not exists
    (select 1 from RatingMarks as m where m.setAside and s.sWkNum = m.sWkNum and s.sClIP = m.sClIP
    and s.dtDateTime = m.dtDateTime) and s.dtDateTime <= RatingDays.lastRating order by s.dtDateTime
    desc limit 1), lastRating) end where day = substr(old.dtDateTime, 1, 10) and sWkNum = old.sWkNum
    and sWkJobNum = old.sWkJobNum and 1 and not exists (select 1 from RatingMarks as m where
    m.setAside and old.sWkNum = m.sWkNum and old.sClIP = m.sClIP and old.dtDateTime = m.dtDateTime);
    delete from RatingDays where day = substr(old.dtDateTime, 1, 10) and sWkNum = old.sWkNum and
    sWkJobNum = old.sWkJobNum and ratings <= 0; update RatingMonths set ratings = ratings - 1, total
    = case when (old.iWkScore + 0) between 0 and 5 then total - (old.iWkScore + 0) else (select
    coalesce(sum(d.total), 0) from RatingDays as d where d.sWkNum = RatingMonths.sWkNum and
    d.sWkJobNum = RatingMonths.sWkJobNum and d.day >= substr(RatingMonths.month, 1, 7) and
    substr(d.day, 1, 7) || '-01' = RatingMonths.month) end, score0 = score0 - (old.iWkScore = 0),
    score1 = score1 - (old.iWkScore = 1), score2 = score2 - (old.iWkScore = 2), score3 = score3 -
    (old.iWkScore = 3), score4 = score4 - (old.iWkScore = 4), score5 = score5 - (old.iWkScore = 5),
    lastRating = case when lastRating > old.dtDateTime then lastRating else coalesce((select
    d.lastRating from RatingDays as d where d.sWkNum = RatingMonths.sWkNum and d.sWkJobNum =
    RatingMonths.sWkJobNum and d.day >= substr(RatingMonths.month, 1, 7) and substr(d.day, 1, 7) ||
    '-01' = RatingMonths.month order by d.day desc limit 1), lastRating) end where month =
    substr(old.dtDateTime, 1, 7) || '-01' and sWkNum = old.sWkNum and sWkJobNum = old.sWkJobNum and
    1 and not exists (select 1 from RatingMarks as m where m.setAside and old.sWkNum = m.sWkNum and
    old.sClIP = m.sClIP and old.dtDateTime = m.dtDateTime); delete from RatingMonths where month =
    substr(old.dtDateTime, 1, 7) || '-01' and sWkNum = old.sWkNum and sWkJobNum = old.sWkJobNum and
    ratings <= 0; update RatingJobDays set ratings = ratings - 1, total = case when (old.iWkScore +
    0) between 0 and 5 then total - (old.iWkScore + 0) else (select coalesce(sum(s.iWkScore + 0), 0)
    from Scores as s where s.sWkJobNum = RatingJobDays.sWkJobNum and substr(s.dtDateTime, 1, 10) =
    RatingJobDays.day and 1) end where day = substr(old.dtDateTime, 1, 10) and sWkJobNum =
    old.sWkJobNum and 1; delete from RatingJobDays where day = substr(old.dtDateTime, 1, 10) and
    sWkJobNum = old.sWkJobNum and ratings <= 0; end;

create trigger tr_scores_tally_update after update of sWkNum, sWkJobNum, iWkScore, sClIP, dtDateTime
    on Scores begin insert into RatingDays(day, sWkNum, sWkJobNum, ratings, total, score0, score1,
    score2, score3, score4, score5, lastRating) select substr(new.dtDateTime, 1, 10), new.sWkNum,
    new.sWkJobNum, 1, new.iWkScore + 0, new.iWkScore = 0, new.iWkScore = 1, new.iWkScore = 2,
    new.iWkScore = 3, new.iWkScore = 4, new.iWkScore = 5, new.dtDateTime where 1 and not exists
    (select 1 from RatingMarks as m where m.setAside and new.sWkNum = m.sWkNum and new.sClIP =
    m.sClIP and new.dtDateTime = m.dtDateTime) on conflict(day, sWkNum, sWkJobNum) do update set
    ratings = RatingDays.ratings + excluded.ratings, total = RatingDays.total + excluded.total,
    score0 = RatingDays.score0 + excluded.score0, score1 = RatingDays.score1 + excluded.score1,
    score2 = RatingDays.score2 + excluded.score2, score3 = RatingDays.score3 + excluded.score3,
    score4 = RatingDays.score4 + excluded.score4, score5 = RatingDays.score5 + excluded.score5,
    lastRating = max(RatingDays.lastRating, excluded.lastRating); insert into RatingMonths(month,
    sWkNum, sWkJobNum, ratings, total, score0, score1, score2, score3, score4, score5, lastRating)
    select substr(new.dtDateTime, 1, 7) || '-01', new.sWkNum, new.sWkJobNum, 1, new.iWkScore + 0,
    new.iWkScore = 0, new.iWkScore = 1, new.iWkScore = 2, new.iWkScore = 3, new.iWkScore = 4,
    new.iWkScore = 5, new.dtDateTime where 1 and not exists (select 1 from RatingMarks as m where
    m.setAside and new.sWkNum = m.sWkNum and new.sClIP = m.sClIP and new.dtDateTime = m.dtDateTime)
    on conflict(month, sWkNum, sWkJobNum) do update set ratings = RatingMonths.ratings +
    excluded.ratings, total = RatingMonths.total + excluded.total, score0 = RatingMonths.score0 +
    excluded.score0, score1 = RatingMonths.score1 + excluded.score1, score2 = RatingMonths.score2 +
    excluded.score2, score3 = RatingMonths.score3 + excluded.score3, score4 = RatingMonths.score4 +
    excluded.score4, score5 = RatingMonths.score5 + excluded.score5, lastRating =
    max(RatingMonths.lastRating, excluded.lastRating); insert into RatingJobDays(day, sWkJobNum,
    ratings, total) select substr(new.dtDateTime, 1, 10), new.sWkJobNum, 1, new.iWkScore + 0 where 1
    on conflict(day, sWkJobNum) do update set ratings = RatingJobDays.ratings + 1, total =
    RatingJobDays.total + excluded.total; update RatingDays set ratings = ratings - 1, total = case
    when (old.iWkScore + 0) between 0 and 5 then total - (old.iWkScore + 0) else (select
    coalesce(sum(s.iWkScore + 0), 0) from Scores as s where s.sWkNum = RatingDays.sWkNum and
    s.dtDateTime >= RatingDays.day and s.sWkJobNum = RatingDays.sWkJobNum and substr(s.dtDateTime,
    1, 10) = RatingDays.day and 1 and not exists (select 1 from RatingMarks as m where m.setAside
    and s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and s.dtDateTime = m.dtDateTime)) end, score0 =
    score0 - (old.iWkScore = 0), score1 = score1 - (old.iWkScore = 1), score2 = score2 -
    (old.iWkScore = 2), score3 = score3 - (old.iWkScore = 3), score4 = score4 - (old.iWkScore = 4),
    score5 = score5 - (old.iWkScore = 5), lastRating = case when lastRating > old.dtDateTime then
    lastRating else coalesce((select s.dtDateTime from Scores as s where s.sWkNum =
    RatingDays.sWkNum and s.dtDateTime >= RatingDays.day and s.sWkJobNum = RatingDays.sWkJobNum and
    substr(s.dtDateTime, 1, 10) = RatingDays.day and 1 and not exists (select 1 from RatingMarks as
    m where m.setAside and s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and s.dtDateTime =
    m.dtDateTime) and s.dtDateTime <= RatingDays.lastRating order by s.dtDateTime desc limit 1),
    lastRating) end where day = substr(old.dtDateTime, 1, 10) and sWkNum = old.sWkNum and sWkJobNum
    = old.sWkJobNum and 1 and not exists (select 1 from RatingMarks as m where m.setAside and
    old.sWkNum = m.sWkNum and old.sClIP = m.sClIP and old.dtDateTime = m.dtDateTime); delete from
    RatingDays where day = substr(old.dtDateTime, 1, 10) and sWkNum = old.sWkNum and sWkJobNum =
    old.sWkJobNum and ratings <= 0; update RatingMonths set ratings = ratings - 1, total = case when
    (old.iWkScore + 0) between 0 and 5 then total - (old.iWkScore + 0) else (select
    coalesce(sum(d.total), 0) from RatingDays as d where d.sWkNum = RatingMonths.sWkNum and
    d.sWkJobNum = RatingMonths.sWkJobNum and d.day >= substr(RatingMonths.month, 1, 7) and
    substr(d.day, 1, 7) || '-01' = RatingMonths.month) end, score0 = score0 - (old.iWkScore = 0),
    score1 = score1 - (old.iWkScore = 1), score2 = score2 - (old.iWkScore = 2), score3 = score3 -
    (old.iWkScore = 3), score4 = score4 - (old.iWkScore = 4), score5 = score5 - (old.iWkScore = 5),
    lastRating = case when lastRating > old.dtDateTime then lastRating else coalesce((select
    d.lastRating from RatingDays as d where d.sWkNum = RatingMonths.sWkNum and d.sWkJobNum =
    RatingMonths.sWkJobNum and d.day >= substr(RatingMonths.month, 1, 7) and substr(d.day, 1, 7) ||
    '-01' = RatingMonths.month order by d.day desc limit 1), lastRating) end where month =
    substr(old.dtDateTime, 1, 7) || '-01' and sWkNum = old.sWkNum and sWkJobNum = old.sWkJobNum and
    1 and not exists (select 1 from RatingMarks as m where m.setAside and old.sWkNum = m.sWkNum and
    old.sClIP = m.sClIP and old.dtDateTime = m.dtDateTime); delete from RatingMonths where month =
    substr(old.dtDateTime, 1, 7) || '-01' and sWkNum = old.sWkNum and sWkJobNum = old.sWkJobNum and
    ratings <= 0; update RatingJobDays set ratings = ratings - 1, total = case when (old.iWkScore +
    0) between 0 and 5 then total - (old.iWkScore + 0) else (select coalesce(sum(s.iWkScore + 0), 0)
    from Scores as s where s.sWkJobNum = RatingJobDays.sWkJobNum and substr(s.dtDateTime, 1, 10) =
    RatingJobDays.day and 1) end where day = substr(old.dtDateTime, 1, 10) and sWkJobNum =
    old.sWkJobNum and 1; delete from RatingJobDays where day = substr(old.dtDateTime, 1, 10) and
    sWkJobNum = old.sWkJobNum and ratings <= 0; end;

create trigger tr_marks_tally_insert after insert on RatingMarks begin update RatingDays set
    (ratings, total, score0, score1, score2, score3, score4, score5) = (select RatingDays.ratings -
    count(*), case when count(case when not (s.iWkScore + 0 between 0 and 5) then 1 end) = 0 then
    RatingDays.total - coalesce(sum(s.iWkScore + 0), 0) else (select coalesce(sum(s.iWkScore + 0),
    0) from Scores as s where s.sWkNum = RatingDays.sWkNum and s.dtDateTime >= RatingDays.day and
    s.sWkJobNum = RatingDays.sWkJobNum and substr(s.dtDateTime, 1, 10) = RatingDays.day and 1 and
    not exists (select 1 from RatingMarks as m where m.setAside and s.sWkNum = m.sWkNum and s.sClIP
    = m.sClIP and s.dtDateTime = m.dtDateTime)) end, RatingDays.score0 - count(case when s.iWkScore
    = 0 then 1 end), RatingDays.score1 - count(case when s.iWkScore = 1 then 1 end),
    RatingDays.score2 - count(case when s.iWkScore = 2 then 1 end), RatingDays.score3 - count(case
    when s.iWkScore = 3 then 1 end), RatingDays.score4 - count(case when s.iWkScore = 4 then 1 end),
    RatingDays.score5 - count(case when s.iWkScore = 5 then 1 end) from Scores as s where s.sWkNum =
    new.sWkNum and s.sClIP = new.sClIP and s.dtDateTime = new.dtDateTime and 1 and s.sWkJobNum =
    RatingDays.sWkJobNum), lastRating = case when lastRating > new.dtDateTime then lastRating else
    coalesce((select s.dtDateTime from Scores as s where s.sWkNum = RatingDays.sWkNum and
    s.dtDateTime >= RatingDays.day and s.sWkJobNum = RatingDays.sWkJobNum and substr(s.dtDateTime,
    1, 10) = RatingDays.day and 1 and not exists (select 1 from RatingMarks as m where m.setAside
    and s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and s.dtDateTime = m.dtDateTime) and s.dtDateTime
    <= RatingDays.lastRating order by s.dtDateTime desc limit 1), lastRating) end where new.setAside
    and day = substr(new.dtDateTime, 1, 10) and sWkNum = new.sWkNum and exists (select 1 from Scores
    as s where s.sWkNum = new.sWkNum and s.sClIP = new.sClIP and s.dtDateTime = new.dtDateTime and 1
    and s.sWkJobNum = RatingDays.sWkJobNum); delete from RatingDays where new.setAside and day =
    substr(new.dtDateTime, 1, 10) and sWkNum = new.sWkNum and ratings <= 0; update RatingMonths set
    (ratings, total, score0, score1, score2, score3, score4, score5) = (select RatingMonths.ratings
    - count(*), case when count(case when not (s.iWkScore + 0 between 0 and 5) then 1 end) = 0 then
    RatingMonths.total - coalesce(sum(s.iWkScore + 0), 0) else (select coalesce(sum(d.total), 0)
    from RatingDays as d where d.sWkNum = RatingMonths.sWkNum and d.sWkJobNum =
    RatingMonths.sWkJobNum and d.day >= substr(RatingMonths.month, 1, 7) and substr(d.day, 1, 7) ||
    '-01' = RatingMonths.month) end, RatingMonths.score0 - count(case when s.iWkScore = 0 then 1
    end), RatingMonths.score1 - count(case when s.iWkScore = 1 then 1 end), RatingMonths.score2 -
    count(case when s.iWkScore = 2 then 1 end), RatingMonths.score3 - count(case when s.iWkScore = 3
    then 1 end), RatingMonths.score4 - count(case when s.iWkScore = 4 then 1 end),
    RatingMonths.score5 - count(case when s.iWkScore = 5 then 1 end) from Scores as s where s.sWkNum
    = new.sWkNum and s.sClIP = new.sClIP and s.dtDateTime = new.dtDateTime and 1 and s.sWkJobNum =
    RatingMonths.sWkJobNum), lastRating = case when lastRating > new.dtDateTime then lastRating else
    coalesce((select d.lastRating from RatingDays as d where d.sWkNum = RatingMonths.sWkNum and
    d.sWkJobNum = RatingMonths.sWkJobNum and d.day >= substr(RatingMonths.month, 1, 7) and
    substr(d.day, 1, 7) || '-01' = RatingMonths.month order by d.day desc limit 1), lastRating) end
    where new.setAside and month = substr(new.dtDateTime, 1, 7) || '-01' and sWkNum = new.sWkNum and
    exists (select 1 from Scores as s where s.sWkNum = new.sWkNum and s.sClIP = new.sClIP and
    s.dtDateTime = new.dtDateTime and 1 and s.sWkJobNum = RatingMonths.sWkJobNum); delete from
    RatingMonths where new.setAside and month = substr(new.dtDateTime, 1, 7) || '-01' and sWkNum =
    new.sWkNum and ratings <= 0; end;

create trigger tr_marks_tally_update after update on RatingMarks when old.setAside is not
    new.setAside or old.sWkNum is not new.sWkNum or old.sClIP is not new.sClIP or old.dtDateTime is
    not new.dtDateTime begin insert into RatingDays(day, sWkNum, sWkJobNum, ratings, total, score0,
    score1, score2, score3, score4, score5, lastRating) select substr(s.dtDateTime, 1, 10),
    s.sWkNum, s.sWkJobNum, count(*), sum(s.iWkScore + 0), sum(s.iWkScore = 0), sum(s.iWkScore = 1),
    sum(s.iWkScore = 2), sum(s.iWkScore = 3), sum(s.iWkScore = 4), sum(s.iWkScore = 5),
    max(s.dtDateTime) from Scores as s where old.setAside and s.sWkNum = old.sWkNum and s.sClIP =
    old.sClIP and s.dtDateTime = old.dtDateTime and 1 group by 1, 2, 3 on conflict(day, sWkNum,
    sWkJobNum) do update set ratings = RatingDays.ratings + excluded.ratings, total =
    RatingDays.total + excluded.total, score0 = RatingDays.score0 + excluded.score0, score1 =
    RatingDays.score1 + excluded.score1, score2 = RatingDays.score2 + excluded.score2, score3 =
    RatingDays.score3 + excluded.score3, score4 = RatingDays.score4 + excluded.score4, score5 =
    RatingDays.score5 + excluded.score5, lastRating = max(RatingDays.lastRating,
    excluded.lastRating); insert into RatingMonths(month, sWkNum, sWkJobNum, ratings, total, score0,
    score1, score2, score3, score4, score5, lastRating) select substr(s.dtDateTime, 1, 7) || '-01',
    s.sWkNum, s.sWkJobNum, count(*), sum(s.iWkScore + 0), sum(s.iWkScore = 0), sum(s.iWkScore = 1),
    sum(s.iWkScore = 2), sum(s.iWkScore = 3), sum(s.iWkScore = 4), sum(s.iWkScore = 5),
    max(s.dtDateTime) from Scores as s where old.setAside and s.sWkNum = old.sWkNum and s.sClIP =
    old.sClIP and s.dtDateTime = old.dtDateTime and 1 group by 1, 2, 3 on conflict(month, sWkNum,
    sWkJobNum) do update set ratings = RatingMonths.ratings + excluded.ratings, total =
    RatingMonths.total + excluded.total, score0 = RatingMonths.score0 + excluded.score0, score1 =
    RatingMonths.score1 + excluded.score1, score2 = RatingMonths.score2 + excluded.score2, score3 =
    RatingMonths.score3 + excluded.score3, score4 = RatingMonths.score4 + excluded.score4, score5 =
    RatingMonths.score5 + excluded.score5, lastRating = max(RatingMonths.lastRating,
    excluded.lastRating); update RatingDays set (ratings, total, score0, score1, score2, score3,
    score4, score5) = (select RatingDays.ratings - count(*), case when count(case when not
    (s.iWkScore + 0 between 0 and 5) then 1 end) = 0 then RatingDays.total - coalesce(sum(s.iWkScore
    + 0), 0) else (select coalesce(sum(s.iWkScore + 0), 0) from Scores as s where s.sWkNum =
    RatingDays.sWkNum and s.dtDateTime >= RatingDays.day and s.sWkJobNum = RatingDays.sWkJobNum and
    substr(s.dtDateTime, 1, 10) = RatingDays.day and 1 and not exists (select 1 from RatingMarks as
    m where m.setAside and s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and s.dtDateTime =
    m.dtDateTime)) end, RatingDays.score0 - count(case when s.iWkScore = 0 then 1 end),
    RatingDays.score1 - count(case when s.iWkScore = 1 then 1 end), RatingDays.score2 - count(case
    when s.iWkScore = 2 then 1 end), RatingDays.score3 - count(case when s.iWkScore = 3 then 1 end),
    RatingDays.score4 - count(case when s.iWkScore = 4 then 1 end), RatingDays.score5 - count(case
    when s.iWkScore = 5 then 1 end) from Scores as s where s.sWkNum = new.sWkNum and s.sClIP =
    new.sClIP and s.dtDateTime = new.dtDateTime and 1 and s.sWkJobNum = RatingDays.sWkJobNum),
    lastRating = case when lastRating > new.dtDateTime then lastRating else coalesce((select
    s.dtDateTime from Scores as s where s.sWkNum = RatingDays.sWkNum and s.dtDateTime >=
    RatingDays.day and s.sWkJobNum = RatingDays.sWkJobNum and substr(s.dtDateTime, 1, 10) =
    RatingDays.day and 1 and not exists (select 1 from RatingMarks as m where m.setAside and
    s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and s.dtDateTime = m.dtDateTime) and s.dtDateTime <=
    RatingDays.lastRating order by s.dtDateTime desc limit 1), lastRating) end where new.setAside
    and day = substr(new.dtDateTime, 1, 10) and sWkNum = new.sWkNum and exists (select 1 from Scores
    as s where s.sWkNum = new.sWkNum and s.sClIP = new.sClIP and s.dtDateTime = new.dtDateTime and 1
    and s.sWkJobNum = RatingDays.sWkJobNum); delete from RatingDays where new.setAside and day =
    substr(new.dtDateTime, 1, 10) and sWkNum = new.sWkNum and ratings <= 0; update RatingMonths set
    (ratings, total, score0, score1, score2, score3, score4, score5) = (select RatingMonths.ratings
    - count(*), case when count(case when not (s.iWkScore + 0 between 0 and 5) then 1 end) = 0 then
    RatingMonths.total - coalesce(sum(s.iWkScore + 0), 0) else (select coalesce(sum(d.total), 0)
    from RatingDays as d where d.sWkNum = RatingMonths.sWkNum and d.sWkJobNum =
    RatingMonths.sWkJobNum and d.day >= substr(RatingMonths.month, 1, 7) and substr(d.day, 1, 7) ||
    '-01' = RatingMonths.month) end, RatingMonths.score0 - count(case when s.iWkScore = 0 then 1
    end), RatingMonths.score1 - count(case when s.iWkScore = 1 then 1 end), RatingMonths.score2 -
    count(case when s.iWkScore = 2 then 1 end), RatingMonths.score3 - count(case when s.iWkScore = 3
    then 1 end), RatingMonths.score4 - count(case when s.iWkScore = 4 then 1 end),
    RatingMonths.score5 - count(case when s.iWkScore = 5 then 1 end) from Scores as s where s.sWkNum
    = new.sWkNum and s.sClIP = new.sClIP and s.dtDateTime = new.dtDateTime and 1 and s.sWkJobNum =
    RatingMonths.sWkJobNum), lastRating = case when lastRating > new.dtDateTime then lastRating else
    coalesce((select d.lastRating from RatingDays as d where d.sWkNum = RatingMonths.sWkNum and
    d.sWkJobNum = RatingMonths.sWkJobNum and d.day >= substr(RatingMonths.month, 1, 7) and
    substr(d.day, 1, 7) || '-01' = RatingMonths.month order by d.day desc limit 1), lastRating) end
    where new.setAside and month = substr(new.dtDateTime, 1, 7) || '-01' and sWkNum = new.sWkNum and
    exists (select 1 from Scores as s where s.sWkNum = new.sWkNum and s.sClIP = new.sClIP and
    s.dtDateTime = new.dtDateTime and 1 and s.sWkJobNum = RatingMonths.sWkJobNum); delete from
    RatingMonths where new.setAside and month = substr(new.dtDateTime, 1, 7) || '-01' and sWkNum =
    new.sWkNum and ratings <= 0; end;

create trigger tr_marks_tally_delete after delete on RatingMarks begin insert into RatingDays(day,
    sWkNum, sWkJobNum, ratings, total, score0, score1, score2, score3, score4, score5, lastRating)
    select substr(s.dtDateTime, 1, 10), s.sWkNum, s.sWkJobNum, count(*), sum(s.iWkScore + 0),
    sum(s.iWkScore = 0), sum(s.iWkScore = 1), sum(s.iWkScore = 2), sum(s.iWkScore = 3),
    sum(s.iWkScore = 4), sum(s.iWkScore = 5), max(s.dtDateTime) from Scores as s where old.setAside
    and s.sWkNum = old.sWkNum and s.sClIP = old.sClIP and s.dtDateTime = old.dtDateTime and 1 group
    by 1, 2, 3 on conflict(day, sWkNum, sWkJobNum) do update set ratings = RatingDays.ratings +
    excluded.ratings, total = RatingDays.total + excluded.total, score0 = RatingDays.score0 +
    excluded.score0, score1 = RatingDays.score1 + excluded.score1, score2 = RatingDays.score2 +
    excluded.score2, score3 = RatingDays.score3 + excluded.score3, score4 = RatingDays.score4 +
    excluded.score4, score5 = RatingDays.score5 + excluded.score5, lastRating =
    max(RatingDays.lastRating, excluded.lastRating); insert into RatingMonths(month, sWkNum,
    sWkJobNum, ratings, total, score0, score1, score2, score3, score4, score5, lastRating) select
    substr(s.dtDateTime, 1, 7) || '-01', s.sWkNum, s.sWkJobNum, count(*), sum(s.iWkScore + 0),
    sum(s.iWkScore = 0), sum(s.iWkScore = 1), sum(s.iWkScore = 2), sum(s.iWkScore = 3),
    sum(s.iWkScore = 4), sum(s.iWkScore = 5), max(s.dtDateTime) from Scores as s where old.setAside
    and s.sWkNum = old.sWkNum and s.sClIP = old.sClIP and s.dtDateTime = old.dtDateTime and 1 group
    by 1, 2, 3 on conflict(month, sWkNum, sWkJobNum) do update set ratings = RatingMonths.ratings +
    excluded.ratings, total = RatingMonths.total + excluded.total, score0 = RatingMonths.score0 +
    excluded.score0, score1 = RatingMonths.score1 + excluded.score1, score2 = RatingMonths.score2 +
    excluded.score2, score3 = RatingMonths.score3 + excluded.score3, score4 = RatingMonths.score4 +
    excluded.score4, score5 = RatingMonths.score5 + excluded.score5, lastRating =
    max(RatingMonths.lastRating, excluded.lastRating); end;

create trigger if not exists tr_scores_score_insert before insert on Scores when not
    (typeof(new.iWkScore) in ('integer', 'real') and new.iWkScore between 0 and 5) begin select
    raise(abort, 'The score must be a number from 0 to 5.'); end;

create trigger if not exists tr_scores_score_update before update of iWkScore on Scores when not
    (typeof(new.iWkScore) in ('integer', 'real') and new.iWkScore between 0 and 5) begin select
    raise(abort, 'The score must be a number from 0 to 5.'); end;
