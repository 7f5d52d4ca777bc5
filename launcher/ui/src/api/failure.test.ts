import { afterEach, describe, expect, it } from 'vitest'
import { failureText, toIpcFailure } from './failure'
import { setLanguage } from '../i18n'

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

  it.each([
    { record: { code: 'not_found', message: 'not found: server a', detail: null }, shown: { message: 'not found: server a' } },
    { record: { code: 'constructor', message: 'odd', detail: 'why' }, shown: { message: 'odd', detail: 'why' } },
    { record: { code: 'server_busy', message: 'busy', detail: 'held by a backup' }, shown: { message: 'Another operation on this server is under way. Try again in a moment.', detail: 'held by a backup' } },
  ])('keeps the launcher\'s text for the other codes, and a detail as it came ($record.code)', ({ record, shown }) => {
    expect(failureText(toIpcFailure(record))).toEqual(shown)
  })
})
