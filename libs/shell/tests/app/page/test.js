// Runs the scenario the host names and reports every check through the bridge.
const api = window.__ORVANE__;

function show(name, ok, detail) {
  const item = document.createElement('li');
  item.className = ok ? 'ok' : 'fail';
  item.textContent = `${name}: ${ok ? 'ok' : 'FAILED'} ${detail}`;
  document.getElementById('results').append(item);
}

async function check(name, body) {
  let ok = true;
  let detail = '';
  try {
    detail = String((await body()) ?? '');
  } catch (error) {
    ok = false;
    detail = error instanceof Error ? error.message : JSON.stringify(error);
  }
  show(name, ok, detail);
  await api.invoke('report', { name, ok, detail });
}

function expect(condition, text) {
  if (!condition) throw new Error(text);
}

async function rejection(promise) {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error('expected a rejection');
}

async function pageChecks() {
  await check('invoke_resolves', async () => {
    const sent = { list: [1, 2, 'three'], nested: { ok: true } };
    const echoed = await api.invoke('echo', sent);
    expect(JSON.stringify(echoed) === JSON.stringify(sent), JSON.stringify(echoed));
  });
  await check('links_intercepted', async () => {
    // tel: rarely has a handler on a test machine, so the opener's attempt goes nowhere.
    const click = (href, target, init) => {
      const link = document.createElement('a');
      link.href = href;
      if (target) link.target = target;
      document.body.append(link);
      const followed = link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ...init }));
      link.remove();
      return followed;
    };
    expect(!click('tel:+100', '_blank', {}), 'target=_blank link followed in the webview');
    expect(!click('tel:+100', '', { ctrlKey: true }), 'Ctrl-click followed in the webview');
    expect(click('tel:+100', '_blank', { altKey: true }), 'Alt-click intercepted');
    expect(click('file:///etc/passwd', '_blank', {}), 'file: link handed to the opener');
    // Followed by the page but refused by the navigation policy; were it not, this page would be replaced and
    // the checks after this one would never report.
    expect(click('https://example.com/', '', {}), 'plain link intercepted');
  });
  await check('invoke_rejects', async () => {
    const error = await rejection(api.invoke('fail', {}));
    expect(error.code === 'test_failure' && error.message === 'asked to fail' && error.detail === 'x',
      JSON.stringify(error));
  });
  await check('dropped_reply_rejects', async () => {
    const error = await rejection(api.invoke('drop'));
    expect(error.code === 'internal', JSON.stringify(error));
  });
  await check('progress_before_answer', async () => {
    const seen = [];
    const result = await api.invoke('later', {}, { onProgress: (step) => seen.push(step) });
    expect(result === 'done' && seen.join(',') === '1,2,3,4,5', `${result} ${seen}`);
  });
  await check('events_in_order', async () => {
    const next = [0, 0, 0, 0];
    let received = 0;
    let resolveAll;
    const all = new Promise((resolve) => { resolveAll = resolve; });
    const errors = [];
    const unlisten = api.listen('burst', ({ payload }) => {
      if (payload.index !== next[payload.thread]) errors.push(`${payload.thread}:${payload.index}`);
      next[payload.thread] = payload.index + 1;
      if (++received === 1000) resolveAll();
    });
    await api.invoke('burst');
    await all;
    unlisten();
    expect(errors.length === 0, `out of order: ${errors.slice(0, 5)}`);
    return received;
  });
  await check('unknown_shell_operation_refused', async () => {
    const error = await rejection(api.shell('window:set_title', { title: 'x' }));
    expect(error.code === 'not_allowed', JSON.stringify(error));
  });
  await check('opener_refuses_file', async () => {
    const error = await rejection(api.shell('opener:open_url', { url: 'file:///etc/passwd' }));
    expect(error.code === 'invalid_input', JSON.stringify(error));
  });
  await check('csp_blocks_other_origin', async () => {
    const violation = new Promise((resolve) =>
      document.addEventListener('securitypolicyviolation', resolve, { once: true }));
    await rejection(fetch('https://example.com/data.json'));
    const event = await violation;
    expect(event.violatedDirective.startsWith('connect-src'), event.violatedDirective);
    return event.blockedURI;
  });
  await check('assets_served', async () => {
    const colour = getComputedStyle(document.body).color;
    expect(colour === 'rgb(232, 238, 240)', `stylesheet not applied: ${colour}`);
    const style = await fetch('/style.css');
    expect(style.headers.get('content-type') === 'text/css', `style.css type ${style.headers.get('content-type')}`);
    const stylePolicy = style.headers.get('content-security-policy') || '';
    expect(stylePolicy.startsWith("default-src 'self'"), `style.css policy ${stylePolicy}`);
    const page = await fetch('/index.html');
    const policy = page.headers.get('content-security-policy') || '';
    expect(policy.startsWith("default-src 'self'"), `policy ${policy}`);
    const missing = await fetch('/missing.js');
    expect(missing.status === 404, `missing.js status ${missing.status}`);
  });
  await check('secure_context', async () => {
    expect(window.isSecureContext && typeof crypto.randomUUID() === 'string', 'not a secure context');
  });
  await check('alert_and_confirm', async () => {
    alert('hello');
    const first = confirm('first');
    const second = confirm('second');
    expect(first === true && second === false, `${first} ${second}`);
  });
  await check('message_box_buttons', async () => {
    const chosen = await api.shell('dialog:message',
      { title: 'Delete', message: 'Delete it?', buttons: ['Keep', 'Delete', 'Cancel'], direction: 'rtl' });
    expect(chosen === 1, String(chosen));
  });
  await check('window_size', async () => {
    expect(window.innerWidth === 1280 && window.innerHeight === 840, `${window.innerWidth}x${window.innerHeight}`);
    expect((await api.shell('window:is_maximized')) === false, 'maximised');
  });
}

async function main() {
  const mode = await api.invoke('mode');
  if (mode === 'page') {
    await pageChecks();
  } else if (mode === 'storage-write') {
    localStorage.setItem('orvane-test', 'kept');
    await check('storage_written', async () => localStorage.getItem('orvane-test'));
  } else if (mode === 'storage-read') {
    await check('storage_read', async () => {
      const value = localStorage.getItem('orvane-test');
      expect(value === 'kept', String(value));
      return value;
    });
  } else {
    await check('loaded', async () => `${window.innerWidth}x${window.innerHeight}`);
    return;
  }
  await api.invoke('report', { name: 'done', ok: true, detail: '' });
  await api.shell('window:close');
}

main();
