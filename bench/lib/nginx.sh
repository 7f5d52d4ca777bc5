# A loopback nginx serving a folder, for the benchmarks that fetch files over HTTP. Source it, then:
#   start_nginx WORK PORT ROOT [TLS]   serves ROOT on 127.0.0.1:PORT, config and logs under WORK/nginx; sets
#                                      nginx_pid. With TLS, a folder made by make_bench_ca (bench/lib/bench_ca.sh),
#                                      it speaks HTTPS with that folder's certificate, offering HTTP/2 and HTTP/1.1.
#                                      ORVANE_NGINX_ACCESS_LOG names a file for nginx's access log (off unless set).
#   stop_nginx                         ends that nginx (safe to call twice, or before start_nginx)
# Needs nginx-light and curl.

nginx_pid=""

start_nginx() {
    local work=$1 port=$2 root=$3 tls=${4:-}
    mkdir -p "$work/nginx/logs" "$work/nginx/tmp"
    local user_line="" listen="listen 127.0.0.1:$port;"
    local probe=(curl -s -o /dev/null "http://127.0.0.1:$port/")
    if [[ -n "$tls" ]]; then
        listen="listen 127.0.0.1:$port ssl http2; ssl_certificate $tls/server.pem; ssl_certificate_key $tls/server.key;"
        probe=(curl -s -o /dev/null --cacert "$tls/ca.pem" "https://127.0.0.1:$port/")
    fi
    [[ $(id -u) -eq 0 ]] && user_line="user root;"
    cat > "$work/nginx/nginx.conf" <<CONF
$user_line
daemon off;
worker_processes 4;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
    access_log ${ORVANE_NGINX_ACCESS_LOG:-off};
    sendfile on;
    tcp_nopush on;
    keepalive_requests 100000;
    client_body_temp_path $work/nginx/tmp;
    proxy_temp_path $work/nginx/tmp;
    fastcgi_temp_path $work/nginx/tmp;
    uwsgi_temp_path $work/nginx/tmp;
    scgi_temp_path $work/nginx/tmp;
    types { }
    default_type application/octet-stream;
    server {
        $listen
        root $root;
    }
}
CONF
    # Another server on the port would answer in its place and serve other files.
    if "${probe[@]}"; then
        echo "127.0.0.1:$port is already in use; choose another with ORVANE_BENCH_PORT" >&2
        return 1
    fi
    nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 50); do
        kill -0 "$nginx_pid" 2>/dev/null || break
        "${probe[@]}" && return 0
        sleep 0.1
    done
    echo "nginx did not answer on 127.0.0.1:$port" >&2
    return 1
}

stop_nginx() {
    [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
    nginx_pid=""
}
