-- Every statement a new database gets on PostgreSQL, in the order they run
-- (Database::initialisationBatch). Written by tests/core/tst_schema.cpp: do not edit.

create collation if not exists ci (provider = icu, locale = 'und-u-ks-level2', deterministic =
    false);

create table Jobs(sJobNum varchar(50) collate ci primary key not null,sJobName varchar(50) collate
    ci not null);

create table WkInfo(sWkNums varchar(50) collate ci primary key not null,sWkName varchar(50) collate
    ci not null,sWkSex varchar(50) collate ci not null,sWkJobNum varchar(50) collate ci not
    null,WkPhoto bytea);

alter table WkInfo alter column WkPhoto set storage external;

create table Scores(sWkNum varchar(50) collate ci not null,sWkJobNum varchar(50) collate ci not
    null,iWkScore numeric(18,2) not null,sClIP varchar(50) collate ci not null,sMemo text collate
    ci,dtDateTime timestamp(3) not null);

create unique index ux_jobs_number on Jobs(rtrim(sJobNum));

create unique index ux_wkinfo_number on WkInfo(rtrim(sWkNums));

create index if not exists ix_scores_member on Scores(sWkNum, dtDateTime, sClIP);

create index if not exists ix_scores_low on Scores(iWkScore, dtDateTime) include (sWkNum, sClIP,
    sWkJobNum) where iWkScore <= 4;

insert into jobs values('001','收银员');

insert into jobs values('002','网管');

insert into jobs values('003','技术员');

create table if not exists RatingSettings(name varchar(50) collate ci primary key, value text not
    null);

create table if not exists RatingMarks(sWkNum varchar(50) collate ci not null, sClIP varchar(50)
    collate ci not null, dtDateTime timestamp not null, setAside boolean not null, reason text not
    null, account text not null, changedAt timestamp(3) not null, primary key(sWkNum, sClIP,
    dtDateTime));

create table if not exists RatingCases(sWkNum varchar(50) collate ci not null, sClIP varchar(50)
    collate ci not null, dtDateTime timestamp not null, state text not null, note text not null,
    account text not null, changedAt timestamp(3) not null, primary key(sWkNum, sClIP, dtDateTime));

create table if not exists RatingTrail(id bigint generated always as identity primary key, at
    timestamp(3) not null default localtimestamp(3), login text, account text not null, sWkNum
    varchar(50) collate ci not null, sClIP varchar(50) collate ci not null, dtDateTime timestamp not
    null, what text not null, oldState text, newState text, note text not null);

create index if not exists ix_ratingtrail_rating on RatingTrail(sWkNum, sClIP, dtDateTime);

create or replace function tr_ratingtrail_fixed() returns trigger language plpgsql as $body$ begin
    raise exception 'The trail of the follow-up is never changed.'; end $body$;

create or replace trigger tr_ratingtrail_fixed before update or delete on RatingTrail for each row
    execute function tr_ratingtrail_fixed();

create or replace trigger tr_ratingtrail_fixed_truncate before truncate on RatingTrail for each
    statement execute function tr_ratingtrail_fixed();

create or replace function tr_followup_row_by_row() returns trigger language plpgsql as $body$ begin
    raise exception 'Marks and cases are removed row by row, each with its line in the trail.'; end
    $body$;

create or replace trigger tr_followup_row_by_row before truncate on RatingMarks for each statement
    execute function tr_followup_row_by_row();

create or replace trigger tr_followup_row_by_row before truncate on RatingCases for each statement
    execute function tr_followup_row_by_row();

create or replace function tr_ratingmarks_trail() returns trigger language plpgsql security definer
    set search_path = pg_catalog, pg_temp as $body$ begin if tg_op = 'INSERT' then insert into
    public.RatingTrail(login, account, sWkNum, sClIP, dtDateTime, what, oldState, newState, note)
    values(session_user, new.account, new.sWkNum, new.sClIP, new.dtDateTime, 'mark', 'valid', case
    when new.setAside then 'setAside' else 'valid' end, new.reason); elsif tg_op = 'UPDATE' then if
    old.setAside is distinct from new.setAside then insert into public.RatingTrail(login, account,
    sWkNum, sClIP, dtDateTime, what, oldState, newState, note) values(session_user, new.account,
    new.sWkNum, new.sClIP, new.dtDateTime, 'mark', case when old.setAside then 'setAside' else
    'valid' end, case when new.setAside then 'setAside' else 'valid' end, new.reason); end if; else
    insert into public.RatingTrail(login, account, sWkNum, sClIP, dtDateTime, what, oldState,
    newState, note) values(session_user, '', old.sWkNum, old.sClIP, old.dtDateTime, 'removed', case
    when old.setAside then 'setAside' else 'valid' end, null, ''); end if; return null; end $body$;

create or replace trigger tr_ratingmarks_trail after insert or update or delete on RatingMarks for
    each row execute function tr_ratingmarks_trail();

create or replace function tr_ratingcases_trail() returns trigger language plpgsql security definer
    set search_path = pg_catalog, pg_temp as $body$ begin if tg_op = 'INSERT' then insert into
    public.RatingTrail(login, account, sWkNum, sClIP, dtDateTime, what, oldState, newState, note)
    values(session_user, new.account, new.sWkNum, new.sClIP, new.dtDateTime, 'case', 'open',
    new.state, new.note); elsif tg_op = 'UPDATE' then if old.state is distinct from new.state or
    old.note is distinct from new.note then insert into public.RatingTrail(login, account, sWkNum,
    sClIP, dtDateTime, what, oldState, newState, note) values(session_user, new.account, new.sWkNum,
    new.sClIP, new.dtDateTime, 'case', old.state, new.state, new.note); end if; else insert into
    public.RatingTrail(login, account, sWkNum, sClIP, dtDateTime, what, oldState, newState, note)
    values(session_user, '', old.sWkNum, old.sClIP, old.dtDateTime, 'removed', old.state, null, '');
    end if; return null; end $body$;

create or replace trigger tr_ratingcases_trail after insert or update or delete on RatingCases for
    each row execute function tr_ratingcases_trail();

create table RatingDays(day date not null,sWkNum varchar(50) collate ci not null,sWkJobNum
    varchar(50) collate ci not null,ratings integer not null,total numeric not null,score0 integer
    not null,score1 integer not null,score2 integer not null,score3 integer not null,score4 integer
    not null,score5 integer not null,lastRating timestamp(3) not null,primary key(day, sWkNum,
    sWkJobNum)) with (fillfactor = 90);

create index ix_ratingdays_staff on RatingDays(sWkNum, sWkJobNum, day);

create table RatingMonths(month date not null,sWkNum varchar(50) collate ci not null,sWkJobNum
    varchar(50) collate ci not null,ratings integer not null,total numeric not null,score0 integer
    not null,score1 integer not null,score2 integer not null,score3 integer not null,score4 integer
    not null,score5 integer not null,lastRating timestamp(3) not null,primary key(month, sWkNum,
    sWkJobNum)) with (fillfactor = 90);

create table RatingJobDays(day date not null, sWkJobNum varchar(50) collate ci not null, ratings
    integer not null, total numeric not null, primary key(day, sWkJobNum));

create or replace function tr_scores_tally_insert() returns trigger language plpgsql security
    definer set search_path = pg_catalog, pg_temp as $body$ declare emptied bigint; x record; y
    record; dayLatest timestamp; begin if to_regclass('public.ratingdays') is null or
    to_regclass('public.ratingmonths') is null or to_regclass('public.ratingjobdays') is null or
    to_regclass('public.ratingmarks') is null then return null; end if; insert into
    public.RatingDays as t(day, sWkNum, sWkJobNum, ratings, total, score0, score1, score2, score3,
    score4, score5, lastRating) select cast(r.dtDateTime as date), r.sWkNum, r.sWkJobNum, count(*),
    sum(r.iWkScore), count(*) filter (where r.iWkScore = 0), count(*) filter (where r.iWkScore = 1),
    count(*) filter (where r.iWkScore = 2), count(*) filter (where r.iWkScore = 3), count(*) filter
    (where r.iWkScore = 4), count(*) filter (where r.iWkScore = 5), max(r.dtDateTime) from added as
    r where true and not exists (select 1 from public.RatingMarks as m where m.setAside and r.sWkNum
    = m.sWkNum and r.sClIP = m.sClIP and r.dtDateTime = m.dtDateTime) group by 1, 2, 3 order by 1,
    2, 3 on conflict(day, sWkNum, sWkJobNum) do update set ratings = t.ratings + excluded.ratings,
    total = t.total + excluded.total, score0 = t.score0 + excluded.score0, score1 = t.score1 +
    excluded.score1, score2 = t.score2 + excluded.score2, score3 = t.score3 + excluded.score3,
    score4 = t.score4 + excluded.score4, score5 = t.score5 + excluded.score5, lastRating =
    greatest(t.lastRating, excluded.lastRating); insert into public.RatingMonths as t(month, sWkNum,
    sWkJobNum, ratings, total, score0, score1, score2, score3, score4, score5, lastRating) select
    cast(date_trunc('month', r.dtDateTime) as date), r.sWkNum, r.sWkJobNum, count(*),
    sum(r.iWkScore), count(*) filter (where r.iWkScore = 0), count(*) filter (where r.iWkScore = 1),
    count(*) filter (where r.iWkScore = 2), count(*) filter (where r.iWkScore = 3), count(*) filter
    (where r.iWkScore = 4), count(*) filter (where r.iWkScore = 5), max(r.dtDateTime) from added as
    r where true and not exists (select 1 from public.RatingMarks as m where m.setAside and r.sWkNum
    = m.sWkNum and r.sClIP = m.sClIP and r.dtDateTime = m.dtDateTime) group by 1, 2, 3 order by 1,
    2, 3 on conflict(month, sWkNum, sWkJobNum) do update set ratings = t.ratings + excluded.ratings,
    total = t.total + excluded.total, score0 = t.score0 + excluded.score0, score1 = t.score1 +
    excluded.score1, score2 = t.score2 + excluded.score2, score3 = t.score3 + excluded.score3,
    score4 = t.score4 + excluded.score4, score5 = t.score5 + excluded.score5, lastRating =
    greatest(t.lastRating, excluded.lastRating); insert into public.RatingJobDays as t(day,
    sWkJobNum, ratings, total) select cast(r.dtDateTime as date), r.sWkJobNum, count(*),
    sum(r.iWkScore) from added as r where true group by 1, 2 order by 1, 2 on conflict(day,
    sWkJobNum) do update set ratings = t.ratings + excluded.ratings, total = t.total +
    excluded.total; return null; end $body$;

create or replace function tr_scores_tally_delete() returns trigger language plpgsql security
    definer set search_path = pg_catalog, pg_temp as $body$ declare emptied bigint; x record; y
    record; dayLatest timestamp; begin if to_regclass('public.ratingdays') is null or
    to_regclass('public.ratingmonths') is null or to_regclass('public.ratingjobdays') is null or
    to_regclass('public.ratingmarks') is null then return null; end if; with a as (insert into
    public.RatingDays as t(day, sWkNum, sWkJobNum, ratings, total, score0, score1, score2, score3,
    score4, score5, lastRating) select cast(r.dtDateTime as date), r.sWkNum, r.sWkJobNum, -count(*),
    -sum(r.iWkScore), -count(*) filter (where r.iWkScore = 0), -count(*) filter (where r.iWkScore =
    1), -count(*) filter (where r.iWkScore = 2), -count(*) filter (where r.iWkScore = 3), -count(*)
    filter (where r.iWkScore = 4), -count(*) filter (where r.iWkScore = 5), max(r.dtDateTime) from
    removed as r where true and not exists (select 1 from public.RatingMarks as m where m.setAside
    and r.sWkNum = m.sWkNum and r.sClIP = m.sClIP and r.dtDateTime = m.dtDateTime) group by 1, 2, 3
    order by 1, 2, 3 on conflict(day, sWkNum, sWkJobNum) do update set ratings = t.ratings +
    excluded.ratings, total = case when excluded.total = 'NaN' and not (t.ratings + excluded.ratings
    <= 0) then (select coalesce(sum(s.iWkScore), 0) from public.Scores as s where s.sWkNum =
    t.sWkNum and s.dtDateTime >= t.day and s.sWkJobNum = t.sWkJobNum and cast(s.dtDateTime as date)
    = t.day and true and not exists (select 1 from public.RatingMarks as m where m.setAside and
    s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and s.dtDateTime = m.dtDateTime)) else t.total +
    excluded.total end, score0 = t.score0 + excluded.score0, score1 = t.score1 + excluded.score1,
    score2 = t.score2 + excluded.score2, score3 = t.score3 + excluded.score3, score4 = t.score4 +
    excluded.score4, score5 = t.score5 + excluded.score5, lastRating = case when t.ratings +
    excluded.ratings <= 0 or t.lastRating > excluded.lastRating then t.lastRating else
    coalesce((select s.dtDateTime from public.Scores as s where s.sWkNum = t.sWkNum and s.dtDateTime
    >= t.day and s.sWkJobNum = t.sWkJobNum and cast(s.dtDateTime as date) = t.day and true and not
    exists (select 1 from public.RatingMarks as m where m.setAside and s.sWkNum = m.sWkNum and
    s.sClIP = m.sClIP and s.dtDateTime = m.dtDateTime offset 0) and s.dtDateTime <= t.lastRating
    order by s.dtDateTime desc limit 1), t.lastRating) end returning t.ratings) select count(*) into
    emptied from a where a.ratings <= 0; if emptied > 0 then delete from public.RatingDays as t
    using (select distinct cast(r.dtDateTime as date) as period, r.sWkNum, r.sWkJobNum from removed
    as r where true and not exists (select 1 from public.RatingMarks as m where m.setAside and
    r.sWkNum = m.sWkNum and r.sClIP = m.sClIP and r.dtDateTime = m.dtDateTime)) as g where t.day =
    g.period and t.sWkNum = g.sWkNum and t.sWkJobNum = g.sWkJobNum and t.ratings <= 0; end if; with
    a as (insert into public.RatingMonths as t(month, sWkNum, sWkJobNum, ratings, total, score0,
    score1, score2, score3, score4, score5, lastRating) select cast(date_trunc('month',
    r.dtDateTime) as date), r.sWkNum, r.sWkJobNum, -count(*), -sum(r.iWkScore), -count(*) filter
    (where r.iWkScore = 0), -count(*) filter (where r.iWkScore = 1), -count(*) filter (where
    r.iWkScore = 2), -count(*) filter (where r.iWkScore = 3), -count(*) filter (where r.iWkScore =
    4), -count(*) filter (where r.iWkScore = 5), max(r.dtDateTime) from removed as r where true and
    not exists (select 1 from public.RatingMarks as m where m.setAside and r.sWkNum = m.sWkNum and
    r.sClIP = m.sClIP and r.dtDateTime = m.dtDateTime) group by 1, 2, 3 order by 1, 2, 3 on
    conflict(month, sWkNum, sWkJobNum) do update set ratings = t.ratings + excluded.ratings, total =
    case when excluded.total = 'NaN' and not (t.ratings + excluded.ratings <= 0) then (select
    coalesce(sum(d.total), 0) from public.RatingDays as d where d.sWkNum = t.sWkNum and d.sWkJobNum
    = t.sWkJobNum and d.day >= t.month and d.day < t.month + 31 and date_trunc('month', cast(d.day
    as timestamp)) = t.month) else t.total + excluded.total end, score0 = t.score0 +
    excluded.score0, score1 = t.score1 + excluded.score1, score2 = t.score2 + excluded.score2,
    score3 = t.score3 + excluded.score3, score4 = t.score4 + excluded.score4, score5 = t.score5 +
    excluded.score5, lastRating = case when t.ratings + excluded.ratings <= 0 or t.lastRating >
    excluded.lastRating then t.lastRating else coalesce((select d.lastRating from public.RatingDays
    as d where d.sWkNum = t.sWkNum and d.sWkJobNum = t.sWkJobNum and d.day >= t.month and d.day <
    t.month + 31 and date_trunc('month', cast(d.day as timestamp)) = t.month order by d.day desc
    limit 1), t.lastRating) end returning t.ratings) select count(*) into emptied from a where
    a.ratings <= 0; if emptied > 0 then delete from public.RatingMonths as t using (select distinct
    cast(date_trunc('month', r.dtDateTime) as date) as period, r.sWkNum, r.sWkJobNum from removed as
    r where true and not exists (select 1 from public.RatingMarks as m where m.setAside and r.sWkNum
    = m.sWkNum and r.sClIP = m.sClIP and r.dtDateTime = m.dtDateTime)) as g where t.month = g.period
    and t.sWkNum = g.sWkNum and t.sWkJobNum = g.sWkJobNum and t.ratings <= 0; end if; with a as
    (insert into public.RatingJobDays as t(day, sWkJobNum, ratings, total) select cast(r.dtDateTime
    as date), r.sWkJobNum, -count(*), -sum(r.iWkScore) from removed as r where true group by 1, 2
    order by 1, 2 on conflict(day, sWkJobNum) do update set ratings = t.ratings + excluded.ratings,
    total = case when excluded.total = 'NaN' and t.ratings + excluded.ratings > 0 then (select
    coalesce(sum(s.iWkScore), 0) from public.Scores as s where s.sWkJobNum = t.sWkJobNum and
    s.dtDateTime >= t.day and cast(s.dtDateTime as date) = t.day and true) else t.total +
    excluded.total end returning t.ratings) select count(*) into emptied from a where a.ratings <=
    0; if emptied > 0 then delete from public.RatingJobDays as t using (select distinct
    cast(r.dtDateTime as date) as day, r.sWkJobNum from removed as r where true) as g where t.day =
    g.day and t.sWkJobNum = g.sWkJobNum and t.ratings <= 0; end if; return null; end $body$;

create or replace function tr_scores_tally_update() returns trigger language plpgsql security
    definer set search_path = pg_catalog, pg_temp as $body$ declare emptied bigint; x record; y
    record; dayLatest timestamp; begin if to_regclass('public.ratingdays') is null or
    to_regclass('public.ratingmonths') is null or to_regclass('public.ratingjobdays') is null or
    to_regclass('public.ratingmarks') is null then return null; end if; if not exists (select
    sWkNum, sWkJobNum, iWkScore, sClIP, dtDateTime from added except all select sWkNum, sWkJobNum,
    iWkScore, sClIP, dtDateTime from removed) then return null; end if; perform 1 from
    public.RatingDays as t where (t.day, t.sWkNum, t.sWkJobNum) in (select cast(r.dtDateTime as
    date), r.sWkNum, r.sWkJobNum from added as r where true and not exists (select 1 from
    public.RatingMarks as m where m.setAside and r.sWkNum = m.sWkNum and r.sClIP = m.sClIP and
    r.dtDateTime = m.dtDateTime) union all select cast(r.dtDateTime as date), r.sWkNum, r.sWkJobNum
    from removed as r where true and not exists (select 1 from public.RatingMarks as m where
    m.setAside and r.sWkNum = m.sWkNum and r.sClIP = m.sClIP and r.dtDateTime = m.dtDateTime)) order
    by t.day, t.sWkNum, t.sWkJobNum for update; perform 1 from public.RatingMonths as t where
    (t.month, t.sWkNum, t.sWkJobNum) in (select cast(date_trunc('month', r.dtDateTime) as date),
    r.sWkNum, r.sWkJobNum from added as r where true and not exists (select 1 from
    public.RatingMarks as m where m.setAside and r.sWkNum = m.sWkNum and r.sClIP = m.sClIP and
    r.dtDateTime = m.dtDateTime) union all select cast(date_trunc('month', r.dtDateTime) as date),
    r.sWkNum, r.sWkJobNum from removed as r where true and not exists (select 1 from
    public.RatingMarks as m where m.setAside and r.sWkNum = m.sWkNum and r.sClIP = m.sClIP and
    r.dtDateTime = m.dtDateTime)) order by t.month, t.sWkNum, t.sWkJobNum for update; perform 1 from
    public.RatingJobDays as t where (t.day, t.sWkJobNum) in (select cast(r.dtDateTime as date),
    r.sWkJobNum from added as r where true union all select cast(r.dtDateTime as date), r.sWkJobNum
    from removed as r where true) order by t.day, t.sWkJobNum for update; insert into
    public.RatingDays as t(day, sWkNum, sWkJobNum, ratings, total, score0, score1, score2, score3,
    score4, score5, lastRating) select cast(r.dtDateTime as date), r.sWkNum, r.sWkJobNum, count(*),
    sum(r.iWkScore), count(*) filter (where r.iWkScore = 0), count(*) filter (where r.iWkScore = 1),
    count(*) filter (where r.iWkScore = 2), count(*) filter (where r.iWkScore = 3), count(*) filter
    (where r.iWkScore = 4), count(*) filter (where r.iWkScore = 5), max(r.dtDateTime) from added as
    r where true and not exists (select 1 from public.RatingMarks as m where m.setAside and r.sWkNum
    = m.sWkNum and r.sClIP = m.sClIP and r.dtDateTime = m.dtDateTime) group by 1, 2, 3 order by 1,
    2, 3 on conflict(day, sWkNum, sWkJobNum) do update set ratings = t.ratings + excluded.ratings,
    total = t.total + excluded.total, score0 = t.score0 + excluded.score0, score1 = t.score1 +
    excluded.score1, score2 = t.score2 + excluded.score2, score3 = t.score3 + excluded.score3,
    score4 = t.score4 + excluded.score4, score5 = t.score5 + excluded.score5, lastRating =
    greatest(t.lastRating, excluded.lastRating); insert into public.RatingMonths as t(month, sWkNum,
    sWkJobNum, ratings, total, score0, score1, score2, score3, score4, score5, lastRating) select
    cast(date_trunc('month', r.dtDateTime) as date), r.sWkNum, r.sWkJobNum, count(*),
    sum(r.iWkScore), count(*) filter (where r.iWkScore = 0), count(*) filter (where r.iWkScore = 1),
    count(*) filter (where r.iWkScore = 2), count(*) filter (where r.iWkScore = 3), count(*) filter
    (where r.iWkScore = 4), count(*) filter (where r.iWkScore = 5), max(r.dtDateTime) from added as
    r where true and not exists (select 1 from public.RatingMarks as m where m.setAside and r.sWkNum
    = m.sWkNum and r.sClIP = m.sClIP and r.dtDateTime = m.dtDateTime) group by 1, 2, 3 order by 1,
    2, 3 on conflict(month, sWkNum, sWkJobNum) do update set ratings = t.ratings + excluded.ratings,
    total = t.total + excluded.total, score0 = t.score0 + excluded.score0, score1 = t.score1 +
    excluded.score1, score2 = t.score2 + excluded.score2, score3 = t.score3 + excluded.score3,
    score4 = t.score4 + excluded.score4, score5 = t.score5 + excluded.score5, lastRating =
    greatest(t.lastRating, excluded.lastRating); insert into public.RatingJobDays as t(day,
    sWkJobNum, ratings, total) select cast(r.dtDateTime as date), r.sWkJobNum, count(*),
    sum(r.iWkScore) from added as r where true group by 1, 2 order by 1, 2 on conflict(day,
    sWkJobNum) do update set ratings = t.ratings + excluded.ratings, total = t.total +
    excluded.total; with a as (insert into public.RatingDays as t(day, sWkNum, sWkJobNum, ratings,
    total, score0, score1, score2, score3, score4, score5, lastRating) select cast(r.dtDateTime as
    date), r.sWkNum, r.sWkJobNum, -count(*), -sum(r.iWkScore), -count(*) filter (where r.iWkScore =
    0), -count(*) filter (where r.iWkScore = 1), -count(*) filter (where r.iWkScore = 2), -count(*)
    filter (where r.iWkScore = 3), -count(*) filter (where r.iWkScore = 4), -count(*) filter (where
    r.iWkScore = 5), max(r.dtDateTime) from removed as r where true and not exists (select 1 from
    public.RatingMarks as m where m.setAside and r.sWkNum = m.sWkNum and r.sClIP = m.sClIP and
    r.dtDateTime = m.dtDateTime) group by 1, 2, 3 order by 1, 2, 3 on conflict(day, sWkNum,
    sWkJobNum) do update set ratings = t.ratings + excluded.ratings, total = case when
    excluded.total = 'NaN' and not (t.ratings + excluded.ratings <= 0) then (select
    coalesce(sum(s.iWkScore), 0) from public.Scores as s where s.sWkNum = t.sWkNum and s.dtDateTime
    >= t.day and s.sWkJobNum = t.sWkJobNum and cast(s.dtDateTime as date) = t.day and true and not
    exists (select 1 from public.RatingMarks as m where m.setAside and s.sWkNum = m.sWkNum and
    s.sClIP = m.sClIP and s.dtDateTime = m.dtDateTime)) else t.total + excluded.total end, score0 =
    t.score0 + excluded.score0, score1 = t.score1 + excluded.score1, score2 = t.score2 +
    excluded.score2, score3 = t.score3 + excluded.score3, score4 = t.score4 + excluded.score4,
    score5 = t.score5 + excluded.score5, lastRating = case when t.ratings + excluded.ratings <= 0 or
    t.lastRating > excluded.lastRating then t.lastRating else coalesce((select s.dtDateTime from
    public.Scores as s where s.sWkNum = t.sWkNum and s.dtDateTime >= t.day and s.sWkJobNum =
    t.sWkJobNum and cast(s.dtDateTime as date) = t.day and true and not exists (select 1 from
    public.RatingMarks as m where m.setAside and s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and
    s.dtDateTime = m.dtDateTime offset 0) and s.dtDateTime <= t.lastRating order by s.dtDateTime
    desc limit 1), t.lastRating) end returning t.ratings) select count(*) into emptied from a where
    a.ratings <= 0; if emptied > 0 then delete from public.RatingDays as t using (select distinct
    cast(r.dtDateTime as date) as period, r.sWkNum, r.sWkJobNum from removed as r where true and not
    exists (select 1 from public.RatingMarks as m where m.setAside and r.sWkNum = m.sWkNum and
    r.sClIP = m.sClIP and r.dtDateTime = m.dtDateTime)) as g where t.day = g.period and t.sWkNum =
    g.sWkNum and t.sWkJobNum = g.sWkJobNum and t.ratings <= 0; end if; with a as (insert into
    public.RatingMonths as t(month, sWkNum, sWkJobNum, ratings, total, score0, score1, score2,
    score3, score4, score5, lastRating) select cast(date_trunc('month', r.dtDateTime) as date),
    r.sWkNum, r.sWkJobNum, -count(*), -sum(r.iWkScore), -count(*) filter (where r.iWkScore = 0),
    -count(*) filter (where r.iWkScore = 1), -count(*) filter (where r.iWkScore = 2), -count(*)
    filter (where r.iWkScore = 3), -count(*) filter (where r.iWkScore = 4), -count(*) filter (where
    r.iWkScore = 5), max(r.dtDateTime) from removed as r where true and not exists (select 1 from
    public.RatingMarks as m where m.setAside and r.sWkNum = m.sWkNum and r.sClIP = m.sClIP and
    r.dtDateTime = m.dtDateTime) group by 1, 2, 3 order by 1, 2, 3 on conflict(month, sWkNum,
    sWkJobNum) do update set ratings = t.ratings + excluded.ratings, total = case when
    excluded.total = 'NaN' and not (t.ratings + excluded.ratings <= 0) then (select
    coalesce(sum(d.total), 0) from public.RatingDays as d where d.sWkNum = t.sWkNum and d.sWkJobNum
    = t.sWkJobNum and d.day >= t.month and d.day < t.month + 31 and date_trunc('month', cast(d.day
    as timestamp)) = t.month) else t.total + excluded.total end, score0 = t.score0 +
    excluded.score0, score1 = t.score1 + excluded.score1, score2 = t.score2 + excluded.score2,
    score3 = t.score3 + excluded.score3, score4 = t.score4 + excluded.score4, score5 = t.score5 +
    excluded.score5, lastRating = case when t.ratings + excluded.ratings <= 0 or t.lastRating >
    excluded.lastRating then t.lastRating else coalesce((select d.lastRating from public.RatingDays
    as d where d.sWkNum = t.sWkNum and d.sWkJobNum = t.sWkJobNum and d.day >= t.month and d.day <
    t.month + 31 and date_trunc('month', cast(d.day as timestamp)) = t.month order by d.day desc
    limit 1), t.lastRating) end returning t.ratings) select count(*) into emptied from a where
    a.ratings <= 0; if emptied > 0 then delete from public.RatingMonths as t using (select distinct
    cast(date_trunc('month', r.dtDateTime) as date) as period, r.sWkNum, r.sWkJobNum from removed as
    r where true and not exists (select 1 from public.RatingMarks as m where m.setAside and r.sWkNum
    = m.sWkNum and r.sClIP = m.sClIP and r.dtDateTime = m.dtDateTime)) as g where t.month = g.period
    and t.sWkNum = g.sWkNum and t.sWkJobNum = g.sWkJobNum and t.ratings <= 0; end if; with a as
    (insert into public.RatingJobDays as t(day, sWkJobNum, ratings, total) select cast(r.dtDateTime
    as date), r.sWkJobNum, -count(*), -sum(r.iWkScore) from removed as r where true group by 1, 2
    order by 1, 2 on conflict(day, sWkJobNum) do update set ratings = t.ratings + excluded.ratings,
    total = case when excluded.total = 'NaN' and t.ratings + excluded.ratings > 0 then (select
    coalesce(sum(s.iWkScore), 0) from public.Scores as s where s.sWkJobNum = t.sWkJobNum and
    s.dtDateTime >= t.day and cast(s.dtDateTime as date) = t.day and true) else t.total +
    excluded.total end returning t.ratings) select count(*) into emptied from a where a.ratings <=
    0; if emptied > 0 then delete from public.RatingJobDays as t using (select distinct
    cast(r.dtDateTime as date) as day, r.sWkJobNum from removed as r where true) as g where t.day =
    g.day and t.sWkJobNum = g.sWkJobNum and t.ratings <= 0; end if; return null; end $body$;

create or replace function tr_scores_tally_truncate() returns trigger language plpgsql security
    definer set search_path = pg_catalog, pg_temp as $body$ declare emptied bigint; x record; y
    record; dayLatest timestamp; begin if to_regclass('public.ratingdays') is null or
    to_regclass('public.ratingmonths') is null or to_regclass('public.ratingjobdays') is null or
    to_regclass('public.ratingmarks') is null then return null; end if; truncate public.RatingDays,
    public.RatingMonths, public.RatingJobDays; return null; end $body$;

create or replace function tr_marks_tally_insert() returns trigger language plpgsql security definer
    set search_path = pg_catalog, pg_temp set plan_cache_mode = force_generic_plan as $body$ declare
    emptied bigint; x record; y record; dayLatest timestamp; begin if
    to_regclass('public.ratingdays') is null or to_regclass('public.ratingmonths') is null or
    to_regclass('public.ratingjobdays') is null or to_regclass('public.ratingmarks') is null then
    return null; end if; if new.setAside then select count(*) as n, min(r.sWkJobNum) as job,
    min(r.iWkScore) as score, min(r.dtDateTime) as at into x from (select * from public.Scores as r
    where r.sWkNum = new.sWkNum and r.sClIP = new.sClIP and r.dtDateTime = new.dtDateTime for
    update) as r where true; if x.n = 1 and x.score >= 0 and x.score <= 5 then update
    public.RatingDays as t set ratings = t.ratings - 1, total = t.total - x.score, score0 = t.score0
    - case when x.score = 0 then 1 else 0 end, score1 = t.score1 - case when x.score = 1 then 1 else
    0 end, score2 = t.score2 - case when x.score = 2 then 1 else 0 end, score3 = t.score3 - case
    when x.score = 3 then 1 else 0 end, score4 = t.score4 - case when x.score = 4 then 1 else 0 end,
    score5 = t.score5 - case when x.score = 5 then 1 else 0 end, lastRating = case when t.ratings >
    1 and t.lastRating <= x.at then coalesce((select s.dtDateTime from public.Scores as s where
    s.sWkNum = t.sWkNum and s.dtDateTime >= t.day and s.sWkJobNum = t.sWkJobNum and
    cast(s.dtDateTime as date) = t.day and true and not exists (select 1 from public.RatingMarks as
    m where m.setAside and s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and s.dtDateTime = m.dtDateTime
    offset 0) and s.dtDateTime <= t.lastRating order by s.dtDateTime desc limit 1), t.lastRating)
    else t.lastRating end where t.day = cast(x.at as date) and t.sWkNum = new.sWkNum collate
    public.ci and t.sWkJobNum || '' = x.job collate public.ci returning t.ratings, t.lastRating into
    y; if found then if y.ratings <= 0 then delete from public.RatingDays as t where t.day =
    cast(x.at as date) and t.sWkNum = new.sWkNum collate public.ci and t.sWkJobNum || '' = x.job
    collate public.ci; elsif y.lastRating <= x.at then dayLatest := y.lastRating; end if; end if;
    update public.RatingMonths as t set ratings = t.ratings - 1, total = t.total - x.score, score0 =
    t.score0 - case when x.score = 0 then 1 else 0 end, score1 = t.score1 - case when x.score = 1
    then 1 else 0 end, score2 = t.score2 - case when x.score = 2 then 1 else 0 end, score3 =
    t.score3 - case when x.score = 3 then 1 else 0 end, score4 = t.score4 - case when x.score = 4
    then 1 else 0 end, score5 = t.score5 - case when x.score = 5 then 1 else 0 end, lastRating =
    case when t.ratings > 1 and t.lastRating <= x.at then coalesce(dayLatest, (select d.lastRating
    from public.RatingDays as d where d.sWkNum = t.sWkNum and d.sWkJobNum = t.sWkJobNum and d.day >=
    t.month and d.day < t.month + 31 and date_trunc('month', cast(d.day as timestamp)) = t.month
    order by d.day desc limit 1), t.lastRating) else t.lastRating end where t.month =
    cast(date_trunc('month', x.at) as date) and t.sWkNum = new.sWkNum collate public.ci and
    t.sWkJobNum = x.job collate public.ci returning t.ratings, t.lastRating into y; if found then if
    y.ratings <= 0 then delete from public.RatingMonths as t where t.month =
    cast(date_trunc('month', x.at) as date) and t.sWkNum = new.sWkNum collate public.ci and
    t.sWkJobNum = x.job collate public.ci; end if; end if; elsif x.n > 0 then with a as (insert into
    public.RatingDays as t(day, sWkNum, sWkJobNum, ratings, total, score0, score1, score2, score3,
    score4, score5, lastRating) select cast(r.dtDateTime as date), r.sWkNum, r.sWkJobNum, -count(*),
    -sum(r.iWkScore), -count(*) filter (where r.iWkScore = 0), -count(*) filter (where r.iWkScore =
    1), -count(*) filter (where r.iWkScore = 2), -count(*) filter (where r.iWkScore = 3), -count(*)
    filter (where r.iWkScore = 4), -count(*) filter (where r.iWkScore = 5), max(r.dtDateTime) from
    public.Scores as r where r.sWkNum = new.sWkNum and r.sClIP = new.sClIP and r.dtDateTime =
    new.dtDateTime and true group by 1, 2, 3 order by 1, 2, 3 on conflict(day, sWkNum, sWkJobNum) do
    update set ratings = t.ratings + excluded.ratings, total = case when excluded.total = 'NaN' and
    not (t.ratings + excluded.ratings <= 0) then (select coalesce(sum(s.iWkScore), 0) from
    public.Scores as s where s.sWkNum = t.sWkNum and s.dtDateTime >= t.day and s.sWkJobNum =
    t.sWkJobNum and cast(s.dtDateTime as date) = t.day and true and not exists (select 1 from
    public.RatingMarks as m where m.setAside and s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and
    s.dtDateTime = m.dtDateTime)) else t.total + excluded.total end, score0 = t.score0 +
    excluded.score0, score1 = t.score1 + excluded.score1, score2 = t.score2 + excluded.score2,
    score3 = t.score3 + excluded.score3, score4 = t.score4 + excluded.score4, score5 = t.score5 +
    excluded.score5, lastRating = case when t.ratings + excluded.ratings <= 0 or t.lastRating >
    excluded.lastRating then t.lastRating else coalesce((select s.dtDateTime from public.Scores as s
    where s.sWkNum = t.sWkNum and s.dtDateTime >= t.day and s.sWkJobNum = t.sWkJobNum and
    cast(s.dtDateTime as date) = t.day and true and not exists (select 1 from public.RatingMarks as
    m where m.setAside and s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and s.dtDateTime = m.dtDateTime
    offset 0) and s.dtDateTime <= t.lastRating order by s.dtDateTime desc limit 1), t.lastRating)
    end returning t.ratings) select count(*) into emptied from a where a.ratings <= 0; if emptied >
    0 then delete from public.RatingDays as t using (select distinct cast(r.dtDateTime as date) as
    period, r.sWkNum, r.sWkJobNum from public.Scores as r where r.sWkNum = new.sWkNum and r.sClIP =
    new.sClIP and r.dtDateTime = new.dtDateTime and true) as g where t.day = g.period and t.sWkNum =
    g.sWkNum and t.sWkJobNum = g.sWkJobNum and t.ratings <= 0; end if; with a as (insert into
    public.RatingMonths as t(month, sWkNum, sWkJobNum, ratings, total, score0, score1, score2,
    score3, score4, score5, lastRating) select cast(date_trunc('month', r.dtDateTime) as date),
    r.sWkNum, r.sWkJobNum, -count(*), -sum(r.iWkScore), -count(*) filter (where r.iWkScore = 0),
    -count(*) filter (where r.iWkScore = 1), -count(*) filter (where r.iWkScore = 2), -count(*)
    filter (where r.iWkScore = 3), -count(*) filter (where r.iWkScore = 4), -count(*) filter (where
    r.iWkScore = 5), max(r.dtDateTime) from public.Scores as r where r.sWkNum = new.sWkNum and
    r.sClIP = new.sClIP and r.dtDateTime = new.dtDateTime and true group by 1, 2, 3 order by 1, 2, 3
    on conflict(month, sWkNum, sWkJobNum) do update set ratings = t.ratings + excluded.ratings,
    total = case when excluded.total = 'NaN' and not (t.ratings + excluded.ratings <= 0) then
    (select coalesce(sum(d.total), 0) from public.RatingDays as d where d.sWkNum = t.sWkNum and
    d.sWkJobNum = t.sWkJobNum and d.day >= t.month and d.day < t.month + 31 and date_trunc('month',
    cast(d.day as timestamp)) = t.month) else t.total + excluded.total end, score0 = t.score0 +
    excluded.score0, score1 = t.score1 + excluded.score1, score2 = t.score2 + excluded.score2,
    score3 = t.score3 + excluded.score3, score4 = t.score4 + excluded.score4, score5 = t.score5 +
    excluded.score5, lastRating = case when t.ratings + excluded.ratings <= 0 or t.lastRating >
    excluded.lastRating then t.lastRating else coalesce((select d.lastRating from public.RatingDays
    as d where d.sWkNum = t.sWkNum and d.sWkJobNum = t.sWkJobNum and d.day >= t.month and d.day <
    t.month + 31 and date_trunc('month', cast(d.day as timestamp)) = t.month order by d.day desc
    limit 1), t.lastRating) end returning t.ratings) select count(*) into emptied from a where
    a.ratings <= 0; if emptied > 0 then delete from public.RatingMonths as t using (select distinct
    cast(date_trunc('month', r.dtDateTime) as date) as period, r.sWkNum, r.sWkJobNum from
    public.Scores as r where r.sWkNum = new.sWkNum and r.sClIP = new.sClIP and r.dtDateTime =
    new.dtDateTime and true) as g where t.month = g.period and t.sWkNum = g.sWkNum and t.sWkJobNum =
    g.sWkJobNum and t.ratings <= 0; end if; end if; end if; return null; end $body$;

create or replace function tr_marks_tally_update() returns trigger language plpgsql security definer
    set search_path = pg_catalog, pg_temp set plan_cache_mode = force_generic_plan as $body$ declare
    emptied bigint; x record; y record; dayLatest timestamp; begin if
    to_regclass('public.ratingdays') is null or to_regclass('public.ratingmonths') is null or
    to_regclass('public.ratingjobdays') is null or to_regclass('public.ratingmarks') is null then
    return null; end if; if old.setAside then perform 1 from public.Scores as r where r.sWkNum =
    old.sWkNum and r.sClIP = old.sClIP and r.dtDateTime = old.dtDateTime for update; insert into
    public.RatingDays as t(day, sWkNum, sWkJobNum, ratings, total, score0, score1, score2, score3,
    score4, score5, lastRating) select cast(r.dtDateTime as date), r.sWkNum, r.sWkJobNum, count(*),
    sum(r.iWkScore), count(*) filter (where r.iWkScore = 0), count(*) filter (where r.iWkScore = 1),
    count(*) filter (where r.iWkScore = 2), count(*) filter (where r.iWkScore = 3), count(*) filter
    (where r.iWkScore = 4), count(*) filter (where r.iWkScore = 5), max(r.dtDateTime) from
    public.Scores as r where r.sWkNum = old.sWkNum and r.sClIP = old.sClIP and r.dtDateTime =
    old.dtDateTime and true group by 1, 2, 3 order by 1, 2, 3 on conflict(day, sWkNum, sWkJobNum) do
    update set ratings = t.ratings + excluded.ratings, total = t.total + excluded.total, score0 =
    t.score0 + excluded.score0, score1 = t.score1 + excluded.score1, score2 = t.score2 +
    excluded.score2, score3 = t.score3 + excluded.score3, score4 = t.score4 + excluded.score4,
    score5 = t.score5 + excluded.score5, lastRating = greatest(t.lastRating, excluded.lastRating);
    insert into public.RatingMonths as t(month, sWkNum, sWkJobNum, ratings, total, score0, score1,
    score2, score3, score4, score5, lastRating) select cast(date_trunc('month', r.dtDateTime) as
    date), r.sWkNum, r.sWkJobNum, count(*), sum(r.iWkScore), count(*) filter (where r.iWkScore = 0),
    count(*) filter (where r.iWkScore = 1), count(*) filter (where r.iWkScore = 2), count(*) filter
    (where r.iWkScore = 3), count(*) filter (where r.iWkScore = 4), count(*) filter (where
    r.iWkScore = 5), max(r.dtDateTime) from public.Scores as r where r.sWkNum = old.sWkNum and
    r.sClIP = old.sClIP and r.dtDateTime = old.dtDateTime and true group by 1, 2, 3 order by 1, 2, 3
    on conflict(month, sWkNum, sWkJobNum) do update set ratings = t.ratings + excluded.ratings,
    total = t.total + excluded.total, score0 = t.score0 + excluded.score0, score1 = t.score1 +
    excluded.score1, score2 = t.score2 + excluded.score2, score3 = t.score3 + excluded.score3,
    score4 = t.score4 + excluded.score4, score5 = t.score5 + excluded.score5, lastRating =
    greatest(t.lastRating, excluded.lastRating); end if; if new.setAside then select count(*) as n,
    min(r.sWkJobNum) as job, min(r.iWkScore) as score, min(r.dtDateTime) as at into x from (select *
    from public.Scores as r where r.sWkNum = new.sWkNum and r.sClIP = new.sClIP and r.dtDateTime =
    new.dtDateTime for update) as r where true; if x.n = 1 and x.score >= 0 and x.score <= 5 then
    update public.RatingDays as t set ratings = t.ratings - 1, total = t.total - x.score, score0 =
    t.score0 - case when x.score = 0 then 1 else 0 end, score1 = t.score1 - case when x.score = 1
    then 1 else 0 end, score2 = t.score2 - case when x.score = 2 then 1 else 0 end, score3 =
    t.score3 - case when x.score = 3 then 1 else 0 end, score4 = t.score4 - case when x.score = 4
    then 1 else 0 end, score5 = t.score5 - case when x.score = 5 then 1 else 0 end, lastRating =
    case when t.ratings > 1 and t.lastRating <= x.at then coalesce((select s.dtDateTime from
    public.Scores as s where s.sWkNum = t.sWkNum and s.dtDateTime >= t.day and s.sWkJobNum =
    t.sWkJobNum and cast(s.dtDateTime as date) = t.day and true and not exists (select 1 from
    public.RatingMarks as m where m.setAside and s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and
    s.dtDateTime = m.dtDateTime offset 0) and s.dtDateTime <= t.lastRating order by s.dtDateTime
    desc limit 1), t.lastRating) else t.lastRating end where t.day = cast(x.at as date) and t.sWkNum
    = new.sWkNum collate public.ci and t.sWkJobNum || '' = x.job collate public.ci returning
    t.ratings, t.lastRating into y; if found then if y.ratings <= 0 then delete from
    public.RatingDays as t where t.day = cast(x.at as date) and t.sWkNum = new.sWkNum collate
    public.ci and t.sWkJobNum || '' = x.job collate public.ci; elsif y.lastRating <= x.at then
    dayLatest := y.lastRating; end if; end if; update public.RatingMonths as t set ratings =
    t.ratings - 1, total = t.total - x.score, score0 = t.score0 - case when x.score = 0 then 1 else
    0 end, score1 = t.score1 - case when x.score = 1 then 1 else 0 end, score2 = t.score2 - case
    when x.score = 2 then 1 else 0 end, score3 = t.score3 - case when x.score = 3 then 1 else 0 end,
    score4 = t.score4 - case when x.score = 4 then 1 else 0 end, score5 = t.score5 - case when
    x.score = 5 then 1 else 0 end, lastRating = case when t.ratings > 1 and t.lastRating <= x.at
    then coalesce(dayLatest, (select d.lastRating from public.RatingDays as d where d.sWkNum =
    t.sWkNum and d.sWkJobNum = t.sWkJobNum and d.day >= t.month and d.day < t.month + 31 and
    date_trunc('month', cast(d.day as timestamp)) = t.month order by d.day desc limit 1),
    t.lastRating) else t.lastRating end where t.month = cast(date_trunc('month', x.at) as date) and
    t.sWkNum = new.sWkNum collate public.ci and t.sWkJobNum = x.job collate public.ci returning
    t.ratings, t.lastRating into y; if found then if y.ratings <= 0 then delete from
    public.RatingMonths as t where t.month = cast(date_trunc('month', x.at) as date) and t.sWkNum =
    new.sWkNum collate public.ci and t.sWkJobNum = x.job collate public.ci; end if; end if; elsif
    x.n > 0 then with a as (insert into public.RatingDays as t(day, sWkNum, sWkJobNum, ratings,
    total, score0, score1, score2, score3, score4, score5, lastRating) select cast(r.dtDateTime as
    date), r.sWkNum, r.sWkJobNum, -count(*), -sum(r.iWkScore), -count(*) filter (where r.iWkScore =
    0), -count(*) filter (where r.iWkScore = 1), -count(*) filter (where r.iWkScore = 2), -count(*)
    filter (where r.iWkScore = 3), -count(*) filter (where r.iWkScore = 4), -count(*) filter (where
    r.iWkScore = 5), max(r.dtDateTime) from public.Scores as r where r.sWkNum = new.sWkNum and
    r.sClIP = new.sClIP and r.dtDateTime = new.dtDateTime and true group by 1, 2, 3 order by 1, 2, 3
    on conflict(day, sWkNum, sWkJobNum) do update set ratings = t.ratings + excluded.ratings, total
    = case when excluded.total = 'NaN' and not (t.ratings + excluded.ratings <= 0) then (select
    coalesce(sum(s.iWkScore), 0) from public.Scores as s where s.sWkNum = t.sWkNum and s.dtDateTime
    >= t.day and s.sWkJobNum = t.sWkJobNum and cast(s.dtDateTime as date) = t.day and true and not
    exists (select 1 from public.RatingMarks as m where m.setAside and s.sWkNum = m.sWkNum and
    s.sClIP = m.sClIP and s.dtDateTime = m.dtDateTime)) else t.total + excluded.total end, score0 =
    t.score0 + excluded.score0, score1 = t.score1 + excluded.score1, score2 = t.score2 +
    excluded.score2, score3 = t.score3 + excluded.score3, score4 = t.score4 + excluded.score4,
    score5 = t.score5 + excluded.score5, lastRating = case when t.ratings + excluded.ratings <= 0 or
    t.lastRating > excluded.lastRating then t.lastRating else coalesce((select s.dtDateTime from
    public.Scores as s where s.sWkNum = t.sWkNum and s.dtDateTime >= t.day and s.sWkJobNum =
    t.sWkJobNum and cast(s.dtDateTime as date) = t.day and true and not exists (select 1 from
    public.RatingMarks as m where m.setAside and s.sWkNum = m.sWkNum and s.sClIP = m.sClIP and
    s.dtDateTime = m.dtDateTime offset 0) and s.dtDateTime <= t.lastRating order by s.dtDateTime
    desc limit 1), t.lastRating) end returning t.ratings) select count(*) into emptied from a where
    a.ratings <= 0; if emptied > 0 then delete from public.RatingDays as t using (select distinct
    cast(r.dtDateTime as date) as period, r.sWkNum, r.sWkJobNum from public.Scores as r where
    r.sWkNum = new.sWkNum and r.sClIP = new.sClIP and r.dtDateTime = new.dtDateTime and true) as g
    where t.day = g.period and t.sWkNum = g.sWkNum and t.sWkJobNum = g.sWkJobNum and t.ratings <= 0;
    end if; with a as (insert into public.RatingMonths as t(month, sWkNum, sWkJobNum, ratings,
    total, score0, score1, score2, score3, score4, score5, lastRating) select
    cast(date_trunc('month', r.dtDateTime) as date), r.sWkNum, r.sWkJobNum, -count(*),
    -sum(r.iWkScore), -count(*) filter (where r.iWkScore = 0), -count(*) filter (where r.iWkScore =
    1), -count(*) filter (where r.iWkScore = 2), -count(*) filter (where r.iWkScore = 3), -count(*)
    filter (where r.iWkScore = 4), -count(*) filter (where r.iWkScore = 5), max(r.dtDateTime) from
    public.Scores as r where r.sWkNum = new.sWkNum and r.sClIP = new.sClIP and r.dtDateTime =
    new.dtDateTime and true group by 1, 2, 3 order by 1, 2, 3 on conflict(month, sWkNum, sWkJobNum)
    do update set ratings = t.ratings + excluded.ratings, total = case when excluded.total = 'NaN'
    and not (t.ratings + excluded.ratings <= 0) then (select coalesce(sum(d.total), 0) from
    public.RatingDays as d where d.sWkNum = t.sWkNum and d.sWkJobNum = t.sWkJobNum and d.day >=
    t.month and d.day < t.month + 31 and date_trunc('month', cast(d.day as timestamp)) = t.month)
    else t.total + excluded.total end, score0 = t.score0 + excluded.score0, score1 = t.score1 +
    excluded.score1, score2 = t.score2 + excluded.score2, score3 = t.score3 + excluded.score3,
    score4 = t.score4 + excluded.score4, score5 = t.score5 + excluded.score5, lastRating = case when
    t.ratings + excluded.ratings <= 0 or t.lastRating > excluded.lastRating then t.lastRating else
    coalesce((select d.lastRating from public.RatingDays as d where d.sWkNum = t.sWkNum and
    d.sWkJobNum = t.sWkJobNum and d.day >= t.month and d.day < t.month + 31 and date_trunc('month',
    cast(d.day as timestamp)) = t.month order by d.day desc limit 1), t.lastRating) end returning
    t.ratings) select count(*) into emptied from a where a.ratings <= 0; if emptied > 0 then delete
    from public.RatingMonths as t using (select distinct cast(date_trunc('month', r.dtDateTime) as
    date) as period, r.sWkNum, r.sWkJobNum from public.Scores as r where r.sWkNum = new.sWkNum and
    r.sClIP = new.sClIP and r.dtDateTime = new.dtDateTime and true) as g where t.month = g.period
    and t.sWkNum = g.sWkNum and t.sWkJobNum = g.sWkJobNum and t.ratings <= 0; end if; end if; end
    if; return null; end $body$;

create or replace function tr_marks_tally_delete() returns trigger language plpgsql security definer
    set search_path = pg_catalog, pg_temp set plan_cache_mode = force_generic_plan as $body$ declare
    emptied bigint; x record; y record; dayLatest timestamp; begin if
    to_regclass('public.ratingdays') is null or to_regclass('public.ratingmonths') is null or
    to_regclass('public.ratingjobdays') is null or to_regclass('public.ratingmarks') is null then
    return null; end if; if old.setAside then perform 1 from public.Scores as r where r.sWkNum =
    old.sWkNum and r.sClIP = old.sClIP and r.dtDateTime = old.dtDateTime for update; insert into
    public.RatingDays as t(day, sWkNum, sWkJobNum, ratings, total, score0, score1, score2, score3,
    score4, score5, lastRating) select cast(r.dtDateTime as date), r.sWkNum, r.sWkJobNum, count(*),
    sum(r.iWkScore), count(*) filter (where r.iWkScore = 0), count(*) filter (where r.iWkScore = 1),
    count(*) filter (where r.iWkScore = 2), count(*) filter (where r.iWkScore = 3), count(*) filter
    (where r.iWkScore = 4), count(*) filter (where r.iWkScore = 5), max(r.dtDateTime) from
    public.Scores as r where r.sWkNum = old.sWkNum and r.sClIP = old.sClIP and r.dtDateTime =
    old.dtDateTime and true group by 1, 2, 3 order by 1, 2, 3 on conflict(day, sWkNum, sWkJobNum) do
    update set ratings = t.ratings + excluded.ratings, total = t.total + excluded.total, score0 =
    t.score0 + excluded.score0, score1 = t.score1 + excluded.score1, score2 = t.score2 +
    excluded.score2, score3 = t.score3 + excluded.score3, score4 = t.score4 + excluded.score4,
    score5 = t.score5 + excluded.score5, lastRating = greatest(t.lastRating, excluded.lastRating);
    insert into public.RatingMonths as t(month, sWkNum, sWkJobNum, ratings, total, score0, score1,
    score2, score3, score4, score5, lastRating) select cast(date_trunc('month', r.dtDateTime) as
    date), r.sWkNum, r.sWkJobNum, count(*), sum(r.iWkScore), count(*) filter (where r.iWkScore = 0),
    count(*) filter (where r.iWkScore = 1), count(*) filter (where r.iWkScore = 2), count(*) filter
    (where r.iWkScore = 3), count(*) filter (where r.iWkScore = 4), count(*) filter (where
    r.iWkScore = 5), max(r.dtDateTime) from public.Scores as r where r.sWkNum = old.sWkNum and
    r.sClIP = old.sClIP and r.dtDateTime = old.dtDateTime and true group by 1, 2, 3 order by 1, 2, 3
    on conflict(month, sWkNum, sWkJobNum) do update set ratings = t.ratings + excluded.ratings,
    total = t.total + excluded.total, score0 = t.score0 + excluded.score0, score1 = t.score1 +
    excluded.score1, score2 = t.score2 + excluded.score2, score3 = t.score3 + excluded.score3,
    score4 = t.score4 + excluded.score4, score5 = t.score5 + excluded.score5, lastRating =
    greatest(t.lastRating, excluded.lastRating); end if; return null; end $body$;

create trigger tr_scores_tally_insert after insert on Scores referencing new table as added for each
    statement execute function tr_scores_tally_insert();

create trigger tr_scores_tally_delete after delete on Scores referencing old table as removed for
    each statement execute function tr_scores_tally_delete();

create trigger tr_scores_tally_update after update on Scores referencing old table as removed new
    table as added for each statement execute function tr_scores_tally_update();

create trigger tr_scores_tally_truncate after truncate on Scores for each statement execute function
    tr_scores_tally_truncate();

create trigger tr_marks_tally_insert after insert on RatingMarks for each row execute function
    tr_marks_tally_insert();

create trigger tr_marks_tally_update after update on RatingMarks for each row when (old.setAside is
    distinct from new.setAside or old.sWkNum is distinct from new.sWkNum or old.sClIP is distinct
    from new.sClIP or old.dtDateTime is distinct from new.dtDateTime) execute function
    tr_marks_tally_update();

create trigger tr_marks_tally_delete after delete on RatingMarks for each row execute function
    tr_marks_tally_delete();

alter table Scores add constraint ck_scores_score check (iWkScore >= 0 and iWkScore <= 5);

do $grant$ begin if exists (select from pg_roles where rolname = 'staff_rating_kiosk') then revoke
    all on database score from public; grant connect on database score to staff_rating_kiosk; revoke
    create on schema public from public; grant select on Jobs, WkInfo to staff_rating_kiosk; grant
    select, insert on Scores to staff_rating_kiosk; end if; end $grant$;
