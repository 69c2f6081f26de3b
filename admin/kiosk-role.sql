-- A login for the rating kiosks on PostgreSQL that can only rate: it reads the job titles and the
-- staff, reads the ratings (the 30-minute rule) and adds ratings; it can change or delete no row,
-- make or drop no table, and cannot drop the database score. Setup.ini on the counter computers
-- then names this login, not the administration login, which could drop score.
--
-- Run it on the database server as its superuser, connected to score once the database has been
-- initialised:
--     sudo -u postgres psql -d score -f kiosk-role.sql
-- then give the kiosk login its password, typed at psql's prompt and sent to the server already
-- hashed, so that it appears on no command line and in no log:
--     sudo -u postgres psql -c '\password staff_rating_kiosk'
-- Running it again changes nothing. The login may open at most 50 sessions at once, so that
-- however many it opens, Zandrel and the other programs still get theirs; for more counters give
-- the number: psql -v kiosk_sessions=80 -d score -f kiosk-role.sql.
--
-- It takes from everybody else (PUBLIC) the right to connect to score and to make tables in it,
-- and gives the kiosk login its rights on the three tables. Those rights belong to the database:
-- when score is dropped and made again, Zandrel's "初始化数据库以便于维护" gives them again as long as
-- the login exists, and the script need not run again. It must run again only when the login
-- itself was dropped, or for a server of its own.

\set ON_ERROR_STOP on
set client_min_messages = warning;

do $$
begin
    if not exists (select from pg_roles where rolname = 'staff_rating_kiosk') then
        create role staff_rating_kiosk login;
    end if;
end
$$;

\if :{?kiosk_sessions}
\else
\set kiosk_sessions 50
\endif
alter role staff_rating_kiosk connection limit :kiosk_sessions;

-- Nobody but the owner and the logins granted below connects to score or makes tables there,
-- temporary ones included.
revoke all on database score from public;
grant connect on database score to staff_rating_kiosk;
revoke create on schema public from public;

revoke all on all tables in schema public from staff_rating_kiosk;
grant select on Jobs, WkInfo to staff_rating_kiosk;
grant select, insert on Scores to staff_rating_kiosk;

-- The administration login, which owns score, ends the kiosks' idle sessions before it drops
-- score: PostgreSQL lets a login do that to the sessions of the logins it is a member of.
select pg_get_userbyid(datdba) as owner from pg_database where datname = 'score' \gset
grant staff_rating_kiosk to :"owner";
