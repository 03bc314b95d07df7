#!/bin/sh
# Runs a command next to a print scheduler of its own: a cupsd with two queues, inside the private
# namespaces of run_with_private_dnssd.sh (ippeveprinter needs its DNS-SD daemon). cupsd runs in
# the foreground with its configuration, spool, cache, logs and socket in a private run folder,
# listens on that socket and on a loopback port of the private network only, and neither browses nor
# shares; this machine's own print service is never touched, and everything started here ends with
# the command.
#
# usage: run_with_private_cupsd.sh CUPS_ROOT AVAHI_ROOT PRINTER_ATTRIBUTES PPD COMMAND [ARG...]
#   CUPS_ROOT:          the folder into which scripts/deps unpacked cupsd;
#   AVAHI_ROOT:         the folder into which scripts/deps unpacked avahi-daemon;
#   PRINTER_ATTRIBUTES: the attributes of the IPP printer (ippeveprinter -a), document formats and
#                       media included;
#   PPD:                the printer description of the second queue.
# Queues: QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE, an IPP Everywhere queue ("lpadmin -m everywhere": the
# scheduler writes its PPD from the printer's attributes) on an ippeveprinter that keeps every
# document it is sent in QP_PRIVATE_CUPSD_IPPEVE_SPOOL as <its job id>-<job name>.<format> (beside
# the empty output of its print command, *.prn; device URI QP_PRIVATE_CUPSD_IPPEVE_URI); and
# QP_PRIVATE_CUPSD_PPD_QUEUE, made from PPD, on a device nothing answers (QP_PRIVATE_CUPSD_PPD_URI):
# it is listed and read, never printed to. The CUPS tools find the scheduler through CUPS_SERVER
# and CUPS_SERVERROOT; QP_PRIVATE_CUPSD=1 says it runs. The scheduler keeps the documents of its
# jobs in QP_PRIVATE_CUPSD_SPOOL (d<job>-<document>). Where the sandbox cannot be built, the
# command runs without it and QP_PRIVATE_CUPSD_UNAVAILABLE says why, so that its tests can skip.
set -eu

if [ "${QP_PRIVATE_CUPSD_STAGE:-}" != inside ]; then
    avahi_root=$2
    QP_PRIVATE_CUPSD_STAGE=inside
    export QP_PRIVATE_CUPSD_STAGE
    first=$1
    shift 2
    exec /bin/sh "$(dirname "$0")/run_with_private_dnssd.sh" "$avahi_root" /bin/sh "$0" "$first" "$@"
fi
unset QP_PRIVATE_CUPSD_STAGE
cups_root=$1
attributes=$2
ppd=$3
shift 3
PATH=$PATH:/usr/sbin:/sbin

unavailable() {
    QP_PRIVATE_CUPSD_UNAVAILABLE=$1
    shift
    echo "private cupsd unavailable: $QP_PRIVATE_CUPSD_UNAVAILABLE" >&2
    export QP_PRIVATE_CUPSD_UNAVAILABLE
    exec "$@"
}

[ -z "${QP_PRIVATE_DNSSD_UNAVAILABLE:-}" ] || unavailable "$QP_PRIVATE_DNSSD_UNAVAILABLE" "$@"
[ -x "$cups_root/usr/sbin/cupsd" ] || unavailable "cupsd is not unpacked in $cups_root (run scripts/deps)" "$@"
for tool in ippeveprinter ipptool lpadmin lpstat; do
    command -v "$tool" >/dev/null 2>&1 || unavailable "$tool is not installed (run scripts/deps)" "$@"
done
cups_root=$(cd "$cups_root" && pwd)

# /proc must show this PID namespace: the sanitizers' leak check of the command reads
# /proc/<its pid>/task, and in the machine's /proc that pid names another process or none.
mount -t proc proc /proc 2>/dev/null || unavailable "cannot mount /proc for the PID namespace" "$@"

# /run is the private tmpfs of the namespaces.
dir=/run/qp-cups
etc=$dir/etc
mkdir -p "$etc/ppd" "$etc/ssl" "$dir/spool/tmp" "$dir/cache" "$dir/state" "$dir/log" "$dir/ippeve"
chmod 755 "$dir"

# Backends run as "lp", as on a real system, where that user exists and its id is mapped; inside a
# user namespace only our own id is, so they run as us.
if id lp >/dev/null 2>&1 && [ "$(id -u)" -eq 0 ] &&
    awk 'NR == 1 && $3 == 4294967295 { whole = 1 } END { exit !whole }' /proc/self/uid_map; then
    run_user=lp
    run_group=lp
else
    run_user=$(id -un)
    run_group=$(id -gn)
fi

# Backends and filters run as that user, who may not reach into the checkout (a clone made by
# mktemp -d is readable by its owner only): they run from a copy in the private run folder.
cp -a "$cups_root/usr/lib/cups" "$dir/serverbin"
cp -a "$cups_root/usr/share/cups" "$dir/datadir"

cat >"$etc/cups-files.conf" <<EOF
ServerRoot $etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
DataDir $dir/datadir
ServerBin $dir/serverbin
ServerKeychain $etc/ssl
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
User $run_user
Group $run_group
SystemGroup $(id -gn)
EOF

# The socket, and a loopback port for ipptool's readiness questions; no browsing or sharing, and no
# authentication inside the sandbox. The debug log is shown when something fails.
scheduler_port=8633
cat >"$etc/cupsd.conf" <<EOF
LogLevel debug
Listen $dir/cups.sock
Listen 127.0.0.1:$scheduler_port
Browsing No
BrowseLocalProtocols none
DefaultShared No
DefaultEncryption Never
DefaultAuthType None
WebInterface No
IdleExitTimeout 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF

fail() {
    echo "private cupsd: $1" >&2
    for log in "$dir"/*.log "$dir"/log/*; do
        [ -f "$log" ] || continue
        echo "--- $log" >&2
        cat "$log" >&2
    done
    exit 1
}

# Polls a condition ten times a second until it holds; fails after twenty seconds.
wait_for() {
    what=$1
    shift
    tries=0
    until "$@" >/dev/null 2>&1; do
        tries=$((tries + 1))
        [ $tries -le 200 ] || fail "$what"
        sleep 0.1
    done
}

# The printer: its attributes come from the file (ippeveprinter takes either -a or -f), -k keeps
# the documents of finished jobs in its spool, and -c ends each job once its document is kept
# (without a command ippeveprinter spends several seconds "printing" every job).
ippeve_port=8631
QP_PRIVATE_CUPSD_IPPEVE_URI=ipp://localhost:$ippeve_port/ipp/print
ippeveprinter -a "$attributes" -c /bin/true -n localhost -p "$ippeve_port" -r off -k -d "$dir/ippeve" "Quillet Test Printer" \
    >"$dir/ippeveprinter.log" 2>&1 &
# attributes_test FILE ATTRIBUTES [EXPECT...]: an ipptool test asking a printer for some attributes,
# with what its answer must hold.
attributes_test() {
    file=$1
    requested=$2
    shift 2
    {
        printf '{\n  OPERATION Get-Printer-Attributes\n  GROUP operation-attributes-tag\n'
        printf '  ATTR charset attributes-charset utf-8\n  ATTR naturalLanguage attributes-natural-language en\n'
        printf '  ATTR uri printer-uri $uri\n  ATTR keyword requested-attributes %s\n  STATUS successful-ok\n' "$requested"
        for expectation in "$@"; do printf '  EXPECT %s\n' "$expectation"; done
        printf '}\n'
    } >"$file"
}
attributes_test "$dir/probe.test" printer-state
wait_for "ippeveprinter did not answer" ipptool -q "$QP_PRIVATE_CUPSD_IPPEVE_URI" "$dir/probe.test"

LC_ALL=C LD_LIBRARY_PATH=$(echo "$cups_root"/usr/lib/*-linux-*) "$cups_root/usr/sbin/cupsd" -f \
    -c "$etc/cupsd.conf" -s "$etc/cups-files.conf" >"$dir/cupsd.log" 2>&1 &
CUPS_SERVER=$dir/cups.sock
CUPS_SERVERROOT=$etc
export CUPS_SERVER CUPS_SERVERROOT
scheduler_runs() { [ -S "$dir/cups.sock" ] && LC_ALL=C lpstat -r | grep -qx "scheduler is running"; }
wait_for "cupsd did not start" scheduler_runs

QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE=QuilletEverywhere
QP_PRIVATE_CUPSD_PPD_QUEUE=QuilletLabel
QP_PRIVATE_CUPSD_PPD_URI=ipp://localhost:$((ippeve_port + 1))/ipp/print
# What the scheduler itself says of a queue: it accepts jobs and takes the tests' PNG pages. The
# last answer is kept in readiness.log, which a failure shows.
attributes_test "$dir/formats.test" document-format-supported,printer-is-accepting-jobs \
    'document-format-supported WITH-VALUE "image/png"' 'printer-is-accepting-jobs WITH-VALUE true'
queue_ready() { LC_ALL=C ipptool -tv "ipp://localhost:$scheduler_port/printers/$1" "$dir/formats.test" >"$dir/readiness.log" 2>&1; }

# The IPP Everywhere queue first, alone: the scheduler asks the printer for its attributes and writes
# the PPD on a thread of its own, which then loads it into the queue while the main thread goes on
# answering requests, and a queue changed meanwhile may keep a state without the PPD's formats. Once
# that thread is done ("is now available"), the queue is given a copy of that PPD the way the other
# queue is made, read on the main thread from the file itself (its cached reading removed first: the
# scheduler compares the two files' times only to the second).
LC_ALL=C lpadmin -p "$QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE" -E -v "$QP_PRIVATE_CUPSD_IPPEVE_URI" -m everywhere \
    >"$dir/lpadmin.log" 2>&1 || fail "lpadmin could not make the IPP Everywhere queue"
everywhere_made() { grep -q "Printer \"$QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE\" is now available" "$dir/log/error_log"; }
wait_for "the scheduler made no PPD for the IPP Everywhere queue" everywhere_made
reload_everywhere() {
    cp "$etc/ppd/$QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE.ppd" "$dir/everywhere.ppd" &&
        rm -f "$dir/cache/$QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE.data" &&
        LC_ALL=C lpadmin -p "$QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE" -P "$dir/everywhere.ppd" >>"$dir/lpadmin.log" 2>&1
}
reload_everywhere || fail "lpadmin could not give the IPP Everywhere queue its PPD"
# Should the queue still not take PNG, it reads its PPD again every two seconds.
reloads=0
everywhere_ready() {
    queue_ready "$QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE" && return 0
    reloads=$((reloads + 1))
    [ $((reloads % 20)) -ne 0 ] || reload_everywhere
    return 1
}
wait_for "the queue $QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE does not take PNG pages" everywhere_ready

LC_ALL=C lpadmin -p "$QP_PRIVATE_CUPSD_PPD_QUEUE" -E -v "$QP_PRIVATE_CUPSD_PPD_URI" -P "$ppd" \
    >>"$dir/lpadmin.log" 2>&1 || fail "lpadmin could not make the queue from $ppd"
wait_for "the queue $QP_PRIVATE_CUPSD_PPD_QUEUE does not take PNG pages" queue_ready "$QP_PRIVATE_CUPSD_PPD_QUEUE"

QP_PRIVATE_CUPSD=1
QP_PRIVATE_CUPSD_IPPEVE_SPOOL=$dir/ippeve
QP_PRIVATE_CUPSD_SPOOL=$dir/spool
export QP_PRIVATE_CUPSD_SPOOL QP_PRIVATE_CUPSD QP_PRIVATE_CUPSD_EVERYWHERE_QUEUE QP_PRIVATE_CUPSD_PPD_QUEUE QP_PRIVATE_CUPSD_PPD_URI \
    QP_PRIVATE_CUPSD_IPPEVE_URI QP_PRIVATE_CUPSD_IPPEVE_SPOOL
status=0
"$@" || status=$?
if [ $status -ne 0 ]; then
    # What the scheduler did, for the failure's report (without its busy-state bookkeeping).
    echo "--- cupsd error_log (last 400 lines)" >&2
    grep -v -e cupsdSetBusyState -e cupsdMarkDirty -e "Waiting for request" -e "Discarding unused" "$dir/log/error_log" |
        tail -n 400 >&2
fi
exit $status
