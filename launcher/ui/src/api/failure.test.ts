import { afterEach, describe, expect, it } from 'vitest'
import { failureText, toIpcFailure } from './failure'
import { setLanguage } from '../i18n'
import { languages } from '../i18n/languages'

afterEach(async () => {
  await setLanguage('en')
})

describe('failureText', () => {
  // A busy instance or server came as the launcher's English sentence (the server's even as "invalid input: ...")
  // in every language.
  it.each([
    { language: 'en', code: 'server_busy', shown: 'Another operation on this server is under way. Try again in a moment.' },
    { language: 'ar', code: 'server_busy', shown: 'تجري عملية أخرى على هذا الخادم. حاول مرة أخرى بعد قليل.' },
    { language: 'ja', code: 'server_busy', shown: 'このサーバーでは別の操作が進行中です。少し待ってからもう一度お試しください。' },
    { language: 'en', code: 'instance_busy', shown: 'Another change to this instance is under way. Try again in a moment.' },
    { language: 'de', code: 'instance_busy', shown: 'An dieser Instanz läuft gerade eine andere Änderung. Versuche es gleich noch einmal.' },
    { language: 'ur', code: 'instance_busy', shown: 'اس انسٹینس میں ایک اور تبدیلی جاری ہے۔ تھوڑی دیر بعد دوبارہ کوشش کریں۔' },
  ])('words $code in the page language ($language)', async ({ language, code, shown }) => {
    await setLanguage(language)
    const failure = toIpcFailure({ code, message: 'another operation is in progress for this server', detail: null })
    expect(failureText(failure)).toEqual({ message: shown })
  })

  // A start or a launch of a thing another process runs, and the processes holding its run, reached the page in
  // English in every language; so did the refusal of a change to a server another process runs.
  const heldTwice = {
    code: 'already_running',
    message: 'Held is already running',
    detail: 'held by processes 4242 (java-wrapper), 4250 (java)',
    values: { name: 'Held', holders: '4242 (java-wrapper), 4250 (java)', holderCount: '2' },
  }
  // A duplicate, an export or a backup refused over a disk mounted inside the thing's folder.
  const mountInside = {
    code: 'folder_holds_mount',
    message: 'another file system is mounted at /srv/alpha/mods, and its files are not part of this',
    detail: 'i/o error',
    values: { mountPoint: '/srv/alpha/mods' },
  }
  const heldOnce = {
    code: 'instance_running',
    message: 'close the game before deleting it',
    detail: 'held by process 4242 (java-wrapper)',
    values: { holders: '4242 (java-wrapper)', holderCount: '1' },
  }
  it.each([
    { language: 'en', record: heldTwice, shown: { message: '"Held" is already running.', detail: 'Held by processes \u20664242 (java-wrapper), 4250 (java)\u2069.' } },
    { language: 'de', record: heldTwice, shown: { message: '"Held" läuft bereits.', detail: 'Belegt von den Prozessen \u20664242 (java-wrapper), 4250 (java)\u2069.' } },
    { language: 'ja', record: heldTwice, shown: { message: '「Held」はすでに実行中です。', detail: 'プロセス \u20664242 (java-wrapper), 4250 (java)\u2069 が保持しています。' } },
    { language: 'ar', record: heldTwice, shown: { message: '"\u2068Held\u2069" قيد التشغيل بالفعل.', detail: 'تحتجزه العمليات \u20664242 (java-wrapper), 4250 (java)\u2069.' } },
    { language: 'en', record: heldOnce, shown: { message: 'close the game before deleting it', detail: 'Held by process \u20664242 (java-wrapper)\u2069.' } },
    { language: 'fr', record: heldOnce, shown: { message: 'close the game before deleting it', detail: 'Retenu par le processus \u20664242 (java-wrapper)\u2069.' } },
    { language: 'en', record: { code: 'server_runs_elsewhere', message: 'this server runs in another process', detail: null }, shown: { message: 'This server runs in another process (orvane-cmd or another launcher window), whose console cannot be reached from here. Make the change there, or stop the server first.' } },
    { language: 'es', record: { code: 'server_runs_elsewhere', message: 'this server runs in another process', detail: null }, shown: { message: 'Este servidor se ejecuta en otro proceso (orvane-cmd u otra ventana del launcher), cuya consola no se puede alcanzar desde aquí. Haz el cambio allí o detén primero el servidor.' } },
    { language: 'en', record: mountInside, shown: { message: 'Another disk or a shared folder is mounted at \u2066/srv/alpha/mods\u2069, and its files belong elsewhere, so they are not copied, packed or backed up. Unmount it, then try again.', detail: 'i/o error' } },
    { language: 'de', record: mountInside, shown: { message: 'Unter \u2066/srv/alpha/mods\u2069 ist ein anderes Laufwerk oder ein geteilter Ordner eingehängt, und dessen Dateien gehören woandershin, daher werden sie weder kopiert noch gepackt noch gesichert. Hänge es aus und versuche es erneut.', detail: 'i/o error' } },
    { language: 'en', record: { code: 'folder_is_mount_point', message: 'x', detail: 'i/o error', values: { folder: '/srv/alpha' } }, shown: { message: '\u2066/srv/alpha\u2069 is itself a mount point (a disk or a folder mounted there), and a mounted folder cannot be moved. Unmount it, then try again.', detail: 'i/o error' } },
    { language: 'ja', record: { code: 'mount_table_unreadable', message: 'x', detail: null }, shown: { message: 'マウントされているディスクの一覧を最後まで読めなかったため、このフォルダーに別のディスクがマウントされているかわかりません。やり直してください。' } },
  ])('words $record.code and the run\'s holders in the page language ($language)', async ({ language, record, shown }) => {
    await setLanguage(language)
    expect(failureText(toIpcFailure(record))).toEqual(shown)
  })

  // A delete under way answers a stop, a change or a launch too, with no name in its values: outside the delete's own
  // toast it came as the launcher's English sentence in every language.
  it.each([
    { language: 'de', name: 'Alpha', shown: '"Alpha" wird bereits entfernt. Warte, bis das abgeschlossen ist.' },
    { language: 'ar', name: 'Alpha', shown: 'تجري إزالة "\u2068Alpha\u2069" بالفعل. انتظر حتى تنتهي.' },
    { language: 'de', name: undefined, shown: 'Das wird bereits entfernt. Warte, bis das abgeschlossen ist.' },
    { language: 'en', name: undefined, shown: 'This is being removed already. Wait for that to finish.' },
  ])('words delete_under_way in the page language, with the name the caller knows ($language, $name)', async ({ language, name, shown }) => {
    await setLanguage(language)
    const failure = toIpcFailure({ code: 'delete_under_way', message: 'this server is being removed already', detail: null, values: { id: 'a' } })
    expect(failureText(failure, name)).toEqual({ message: shown })
  })

  it.each(languages.filter((language) => language.code !== 'en').map((language) => language.code))(
    'has already_running and its holders in its own words (%s)',
    async (code) => {
      await setLanguage('en')
      const english = failureText(toIpcFailure(heldTwice))
      await setLanguage(code)
      const shown = failureText(toIpcFailure(heldTwice))
      expect(shown.message).not.toBe(english.message)
      expect(shown.message).toContain('Held')
      expect(shown.detail).not.toBe(english.detail)
      expect(shown.detail).toContain('4242 (java-wrapper), 4250 (java)')
    },
  )

  it.each([
    { record: { code: 'not_found', message: 'not found: server a', detail: null }, shown: { message: 'not found: server a' } },
    { record: { code: 'constructor', message: 'odd', detail: 'why' }, shown: { message: 'odd', detail: 'why' } },
    { record: { code: 'server_busy', message: 'busy', detail: 'held by a backup' }, shown: { message: 'Another operation on this server is under way. Try again in a moment.', detail: 'held by a backup' } },
  ])('keeps the launcher\'s text for the other codes, and a detail as it came ($record.code)', ({ record, shown }) => {
    expect(failureText(toIpcFailure(record))).toEqual(shown)
  })
})
