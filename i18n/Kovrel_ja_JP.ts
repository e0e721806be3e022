<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AlarmBook</name>
    <message>
        <source>%1: no reading</source>
        <translation>%1: 温度読み取りなし</translation>
    </message>
    <message>
        <source>%1: off the set point</source>
        <translation>%1: 設定温度から逸脱</translation>
    </message>
    <message>
        <source>%1: set point refused (NAK)</source>
        <translation>%1: 設定温度拒否 (NAK)</translation>
    </message>
    <message>
        <source>Adapter link down</source>
        <translation>アダプタ接続断</translation>
    </message>
    <message>
        <source>Readings log not written</source>
        <translation>測定記録の書き込み不可</translation>
    </message>
    <message>
        <source>Growth record lines dropped</source>
        <translation>成長記録の行が欠落</translation>
    </message>
    <message>
        <source>Run report not written</source>
        <translation>実行レポートの書き込み不可</translation>
    </message>
    <message>
        <source>%1: not read</source>
        <translation>%1: 読み取り見送り</translation>
    </message>
    <message>
        <source>%1: ramp refused</source>
        <translation>%1: 昇/降温を拒否</translation>
    </message>
</context>
<context>
    <name>AlarmConditions</name>
    <message>
        <source>error reply (ER)</source>
        <translation>エラー応答 (ER)</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>応答なし</translation>
    </message>
</context>
<context>
    <name>AlarmLabel</name>
    <message>
        <source>%1 (+%2)</source>
        <translation>%1 (他 %2 件)</translation>
    </message>
    <message>
        <source>Click to see and acknowledge the alarms</source>
        <translation>クリックでアラームを表示・確認</translation>
    </message>
</context>
<context>
    <name>AlarmWindow</name>
    <message>
        <source>Acknowledge</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>Acknowledge all</source>
        <translation>すべて確認</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>発生中</translation>
    </message>
    <message>
        <source>Active, acknowledged</source>
        <translation>発生中 (確認済み)</translation>
    </message>
    <message>
        <source>Alarm</source>
        <translation>アラーム</translation>
    </message>
    <message>
        <source>Alarms</source>
        <translation>アラーム</translation>
    </message>
    <message>
        <source>Channel</source>
        <translation>チャンネル</translation>
    </message>
    <message>
        <source>Cleared %1</source>
        <translation>%1 解除</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>お知らせ</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時刻</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>/</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0.0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10.0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Active</source>
        <translation>使用</translation>
    </message>
    <message>
        <source>Al</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Close</source>
        <translation>全シャッター閉</translation>
    </message>
    <message>
        <source>As</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto Program</source>
        <translation>セル温度・シャッター開閉自動制御</translation>
    </message>
    <message>
        <source>Be</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cell</source>
        <translation>セル</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>変更</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>チェック</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリアー</translation>
    </message>
    <message>
        <source>Controll</source>
        <translation>温度制御実行</translation>
    </message>
    <message>
        <source>Current [deg C]</source>
        <translation>現在温度[℃]</translation>
    </message>
    <message>
        <source>Dulation [min]</source>
        <translation>到達時間[分]</translation>
    </message>
    <message>
        <source>Elapsed Time [min]</source>
        <translation>経過時間[分]</translation>
    </message>
    <message>
        <source>Ga</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Load</source>
        <translation>ロード</translation>
    </message>
    <message>
        <source>Main Ch</source>
        <translation>メインチャンバ</translation>
    </message>
    <message>
        <source>MainWindow</source>
        <translation>MBE コントロール</translation>
    </message>
    <message>
        <source>New</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>Now</source>
        <translation>現状</translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Pre Ch</source>
        <translation>プレチャンバ</translation>
    </message>
    <message>
        <source>Rep. Times : </source>
        <translation>反復回数 : </translation>
    </message>
    <message>
        <source>Run</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>セーブ</translation>
    </message>
    <message>
        <source>Setting Temp. [deg C]</source>
        <translation>設定温度[℃]</translation>
    </message>
    <message>
        <source>Shutter</source>
        <translation>シャッター制御</translation>
    </message>
    <message>
        <source>Si</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Target [deg C]</source>
        <translation>目標温度[℃]</translation>
    </message>
    <message>
        <source>Temperature</source>
        <translation>セル温度制御</translation>
    </message>
    <message>
        <source>Time : </source>
        <translation>経過時間 : </translation>
    </message>
    <message>
        <source>Time Chart</source>
        <translation>温度チャート</translation>
    </message>
    <message>
        <source>Total Time : </source>
        <translation>総経過時間 : </translation>
    </message>
</context>
<context>
    <name>MBEMain</name>
    <message>
        <source>Active</source>
        <translation>使用</translation>
    </message>
    <message>
        <source>Settings not usable, ignored: %1</source>
        <translation>使えない設定を無視しました: %1</translation>
    </message>
    <message>
        <source>Time left %1, ends at %2</source>
        <translation>残り %1、終了予定 %2</translation>
    </message>
    <message>
        <source>Hold at step %1 in %2 (%3)</source>
        <translation>ステップ %1 の一時停止まで %2 (%3)</translation>
    </message>
    <message>
        <source>Waiting for the operator</source>
        <translation>オペレーターの操作待ち</translation>
    </message>
    <message>
        <source>Adapter connected</source>
        <translation>アダプタ接続中</translation>
    </message>
    <message>
        <source>Adapter not connected</source>
        <translation>アダプタ未接続</translation>
    </message>
    <message>
        <source>Al</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>As4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>As7</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Be</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cell Tmp. and Open/Close</source>
        <translation>セル温度/シャッター開閉 指定</translation>
    </message>
    <message>
        <source>Check</source>
        <translation>チェック</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉</translation>
    </message>
    <message>
        <source>GPIB shutter controll [%1]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ga</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Group</source>
        <translation>グループ</translation>
    </message>
    <message>
        <source>In</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Main Ch</source>
        <translation>メインチャンバ</translation>
    </message>
    <message>
        <source>NotInUse</source>
        <translation>非使用</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>開</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Pre Ch</source>
        <translation>プレチャンバ</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>再開</translation>
    </message>
    <message>
        <source>Run</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Seq. Ctrl.</source>
        <translation>シーケンス制御</translation>
    </message>
    <message>
        <source>Setting time [%1] for the cell [%2:%3] is not correct.</source>
        <translation>セル[%2:%3]に対して設定しようとした時間[%1]が間違っています。</translation>
    </message>
    <message>
        <source>Si</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run would refuse these steps:</source>
        <translation>実行すると次のステップが拒否されます:</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>ステップ</translation>
    </message>
    <message>
        <source>Step %1 sets the cell [%2:%3] to %4 deg-C, above its limit of %5 deg-C: the program can not run.</source>
        <translation>ステップ%1はセル[%2:%3]を%4℃に設定しますが、上限%5℃を超えるためプログラムを実行できません。</translation>
    </message>
    <message>
        <source>Step %1 ramps the cell [%2:%3] from %4 to %5 deg-C at %6 deg-C per min, faster than its limit of %7: the ramp will be refused.</source>
        <translation>ステップ%1はセル[%2:%3]を%4℃から%5℃へ毎分%6℃で昇温しますが、上限%7を超えるためこの昇温は拒否されます。</translation>
    </message>
    <message>
        <source>Step %1 ramps the cell [%2:%3] up while the setting %4 is &quot;%5&quot;, not a usable limit: the program can not run.</source>
        <translation>ステップ%1はセル[%2:%3]を昇温しますが、設定%4の値「%5」は上限として使えないためプログラムを実行できません。</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sub. Tmp.</source>
        <translation>基板温度</translation>
    </message>
    <message>
        <source>The controller of the cell [%1:%2] did not answer; it is read again when the program leaves %3 s between shutter changes.</source>
        <translation>セル[%1:%2]の調節計が応答しませんでした。シャッター切替の間隔が%3秒以上あるときに再び読み取ります。</translation>
    </message>
    <message>
        <source>The controller of the cell [%1:%2] answers in %3 ms, slower than the program&apos;s steps; it is not read between these shutter changes.</source>
        <translation>セル[%1:%2]の調節計の応答は%3ミリ秒で、プログラムのステップより遅いため、このシャッター切替の間は読み取りません。</translation>
    </message>
    <message>
        <source>The program starts when the station has read %1.</source>
        <translation>%1の温度を読み取るとプログラムを開始します。</translation>
    </message>
    <message>
        <source>The current temperature of the cell [%1:%2] is not known; the ramp can not start.</source>
        <translation>セル[%1:%2]の現在温度が不明のため、昇/降温を開始できません。</translation>
    </message>
    <message>
        <source>The growth record is not being written in %1: %2</source>
        <translation>成長記録を%1に書き込めません: %2</translation>
    </message>
    <message>
        <source>The run report could not be written; it is tried again every minute: %1</source>
        <translation>実行レポートを書き込めませんでした。1分ごとに再試行します: %1</translation>
    </message>
    <message>
        <source>Run reports were not written before the station last ended: %1</source>
        <translation>前回の終了までに書き込めなかった実行レポート: %1</translation>
    </message>
    <message>
        <source>The setting %1 is &quot;%2&quot;, not a usable limit: the cell [%3:%4] can not be ramped up.</source>
        <translation>設定%1の値「%2」は上限として使えません: セル[%3:%4]は昇温できません。</translation>
    </message>
    <message>
        <source>The target temperature should not exceed %1 deg-C for the cell [%2:%3].</source>
        <translation>セル[%2:%3]の目標温度は%1℃以下でなければなりません。</translation>
    </message>
    <message>
        <source>The temperature rise up rate should be less than %1 deg-C per min for the cell [%2:%3].</source>
        <translation>セル[%2:%3]の昇/降温レートは[%1]以下でなければなりません。</translation>
    </message>
    <message>
        <source>Time[sec]</source>
        <translation>時間[秒]</translation>
    </message>
    <message>
        <source>Times</source>
        <translation>回数</translation>
    </message>
    <message>
        <source>Preview</source>
        <translation>プレビュー</translation>
    </message>
    <message>
        <source>Draw the program as it will run (Ctrl+P)</source>
        <translation>プログラムを実行どおりに描く (Ctrl+P)</translation>
    </message>
    <message>
        <source>Compare runs</source>
        <translation>実行の比較</translation>
    </message>
    <message>
        <source>Hold this program&apos;s earlier runs against each other</source>
        <translation>このプログラムの過去の実行を比べる</translation>
    </message>
</context>
<context>
    <name>MqttPublisher</name>
    <message>
        <source>MQTT %1: connecting</source>
        <translation>MQTT %1: 接続中</translation>
    </message>
    <message>
        <source>MQTT %1: connected</source>
        <translation>MQTT %1: 接続済み</translation>
    </message>
    <message>
        <source>MQTT %1: %2</source>
        <translation>MQTT %1: %2</translation>
    </message>
    <message>
        <source>protocol version refused</source>
        <translation>プロトコルバージョンが拒否されました</translation>
    </message>
    <message>
        <source>client identifier refused</source>
        <translation>クライアント識別子が拒否されました</translation>
    </message>
    <message>
        <source>broker unavailable</source>
        <translation>ブローカーが利用できません</translation>
    </message>
    <message>
        <source>bad user name or password</source>
        <translation>ユーザー名またはパスワードが正しくありません</translation>
    </message>
    <message>
        <source>not authorised</source>
        <translation>認証されていません</translation>
    </message>
    <message>
        <source>wrong user name or password, or not authorised</source>
        <translation>ユーザー名かパスワードが違うか、認証されていません</translation>
    </message>
    <message>
        <source>banned by the broker</source>
        <translation>ブローカーに接続を禁止されています</translation>
    </message>
    <message>
        <source>connection refused by the broker</source>
        <translation>ブローカーが接続を拒否しました</translation>
    </message>
    <message>
        <source>connection refused</source>
        <translation>接続が拒否されました</translation>
    </message>
    <message>
        <source>broker unreachable</source>
        <translation>ブローカーに到達できません</translation>
    </message>
    <message>
        <source>connection lost</source>
        <translation>接続が切れました</translation>
    </message>
    <message>
        <source>host not found</source>
        <translation>ホストが見つかりません</translation>
    </message>
    <message>
        <source>TLS failure</source>
        <translation>TLS エラー</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>メモリ不足</translation>
    </message>
    <message>
        <source>topic not valid</source>
        <translation>トピックが無効です</translation>
    </message>
    <message>
        <source>topic not valid UTF-8</source>
        <translation>トピックが正しい UTF-8 ではありません</translation>
    </message>
    <message>
        <source>control character in the topic</source>
        <translation>トピックに制御文字があります</translation>
    </message>
    <message>
        <source>topic too long</source>
        <translation>トピックが長すぎます</translation>
    </message>
    <message>
        <source>document too large for the broker</source>
        <translation>ブローカーには大きすぎる文書です</translation>
    </message>
    <message>
        <source>publishing refused</source>
        <translation>送信が拒否されました</translation>
    </message>
    <message>
        <source>CA file not readable</source>
        <translation>CA ファイルを読み込めません</translation>
    </message>
    <message>
        <source>no answer from the broker</source>
        <translation>ブローカーから応答がありません</translation>
    </message>
    <message>
        <source>out of resources</source>
        <translation>リソース不足</translation>
    </message>
</context>
<context>
    <name>ProgramPicture</name>
    <message>
        <source>step %1, pass %2 of %3, starts at %4</source>
        <translation>ステップ %1、%3 回中 %2 回目、開始 %4</translation>
    </message>
    <message>
        <source>, holds until the operator resumes</source>
        <translation>、オペレータの再開まで待機</translation>
    </message>
    <message>
        <source>%1: %2 deg C above the limit %3</source>
        <translation>%1: %2 ℃ は上限 %3 を超えています</translation>
    </message>
    <message>
        <source>%1: %2 deg C/min, faster than the limit %3</source>
        <translation>%1: %2 ℃/分 は上限 %3 より速い</translation>
    </message>
    <message>
        <source>%1: rise without a usable limit setting</source>
        <translation>%1: 使える上限設定のない昇温</translation>
    </message>
    <message>
        <source>unnamed program</source>
        <translation>名前のないプログラム</translation>
    </message>
    <message>
        <source>planned total %1, %2 steps</source>
        <translation>予定合計 %1、%2 ステップ</translation>
    </message>
    <message>
        <source>, holds (open-ended): %1</source>
        <translation>、待機 (時間未定): %1</translation>
    </message>
    <message>
        <source>, ramps refused: %1</source>
        <translation>、拒否される昇/降温: %1</translation>
    </message>
    <message>
        <source>, shown up to %1 steps</source>
        <translation>、%1 ステップまで表示</translation>
    </message>
    <message>
        <source>group</source>
        <translation>グループ</translation>
    </message>
    <message>
        <source>%1 x%2: %3 to %4</source>
        <translation>%1 ×%2: %3 から %4</translation>
    </message>
    <message>
        <source>hold: step %1 waits for the operator</source>
        <translation>待機: ステップ %1 はオペレータを待ちます</translation>
    </message>
    <message>
        <source>step %1 refused: %2</source>
        <translation>ステップ %1 拒否: %2</translation>
    </message>
    <message>
        <source>the program has no steps to run</source>
        <translation>実行するステップがありません</translation>
    </message>
    <message>
        <source>set point [deg C]</source>
        <translation>設定温度 [℃]</translation>
    </message>
    <message>
        <source>shutters</source>
        <translation>シャッター</translation>
    </message>
    <message>
        <source>time since program start [%1]</source>
        <translation>プログラム開始からの時間 [%1]</translation>
    </message>
</context>
<context>
    <name>ProgramPreviewWindow</name>
    <message>
        <source>Program preview: %1</source>
        <translation>プログラムのプレビュー: %1</translation>
    </message>
    <message>
        <source>unnamed program</source>
        <translation>名前のないプログラム</translation>
    </message>
</context>
<context>
    <name>PictureKit</name>
    <message>
        <source>%1 h %2 min %3 s</source>
        <translation>%1 時間 %2 分 %3 秒</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 分 %2 秒</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>秒</translation>
    </message>
    <message>
        <source>min</source>
        <translation>分</translation>
    </message>
    <message>
        <source>hour</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>day</source>
        <translation>日</translation>
    </message>
</context>
<context>
    <name>RunPicture</name>
    <message>
        <source>, %1 ramps refused</source>
        <translation>、昇/降温の拒否 %1 件</translation>
    </message>
    <message>
        <source>finished</source>
        <translation>完了</translation>
    </message>
    <message>
        <source>no measured temperatures</source>
        <translation>測定温度なし</translation>
    </message>
    <message>
        <source>run started %1, %2, %3, %4 steps</source>
        <translation>%1 開始、%2、%3、%4 ステップ</translation>
    </message>
    <message>
        <source>shutters</source>
        <translation>シャッター</translation>
    </message>
    <message>
        <source>step %1 refused: %2</source>
        <translation>ステップ %1 で拒否: %2</translation>
    </message>
    <message>
        <source>stopped by the operator</source>
        <translation>操作者が停止</translation>
    </message>
    <message>
        <source>temperature [deg C]</source>
        <translation>温度 [℃]</translation>
    </message>
    <message>
        <source>time since run start [%1]</source>
        <translation>開始からの経過時間 [%1]</translation>
    </message>
    <message>
        <source>unnamed program</source>
        <translation>名前のないプログラム</translation>
    </message>
</context>
<context>
    <name>RunComparison</name>
    <message>
        <source>%1: cannot read: %2</source>
        <translation>%1: 読み込めません: %2</translation>
    </message>
    <message>
        <source>%1: no readings.csv; runs recorded before the run folders kept their readings cannot be compared</source>
        <translation>%1: readings.csv がありません。実行フォルダーに測定値が残される前に記録された実行は比較できません</translation>
    </message>
    <message>
        <source>%1: not a readings file</source>
        <translation>%1: 測定値ファイルではありません</translation>
    </message>
    <message>
        <source>%1: not a run folder</source>
        <translation>%1: 実行フォルダーではありません</translation>
    </message>
</context>
<context>
    <name>RunComparisonPicture</name>
    <message>
        <source>comparison of %1</source>
        <translation>%1 の比較</translation>
    </message>
    <message>
        <source>largest difference %1 °C at %2</source>
        <translation>最大差 %1 ℃(%2 の時点)</translation>
    </message>
    <message>
        <source>no shared readings</source>
        <translation>共通の測定値なし</translation>
    </message>
    <message>
        <source>the program copies are identical</source>
        <translation>プログラムのコピーは同一です</translation>
    </message>
    <message>
        <source>the program copies differ</source>
        <translation>プログラムのコピーが異なります</translation>
    </message>
</context>
<context>
    <name>RunComparisonWindow</name>
    <message>
        <source>Earlier runs of %1</source>
        <translation>%1 の過去の実行</translation>
    </message>
    <message>
        <source>Looking for the runs…</source>
        <translation>実行を探しています…</translation>
    </message>
    <message>
        <source>No run of this program has kept its readings yet.</source>
        <translation>測定値が残されたこのプログラムの実行はまだありません。</translation>
    </message>
    <message>
        <source>Reading the runs…</source>
        <translation>実行を読み込んでいます…</translation>
    </message>
    <message>
        <source>Runs to compare</source>
        <translation>比較する実行</translation>
    </message>
    <message>
        <source>Tick two runs or more to compare them.</source>
        <translation>比較する実行を二つ以上選んでください。</translation>
    </message>
</context>
<context>
    <name>aLine</name>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>カット</translation>
    </message>
    <message>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paste(down)</source>
        <translation>ペースト(下に)</translation>
    </message>
    <message>
        <source>Paste(up)</source>
        <translation>ペースト(上に)</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TShow</name>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Shift in X : Drag with Left button&lt;/p&gt;&lt;p&gt;Mag. in X : Wheel with no button&lt;/p&gt;&lt;p&gt;Shift in Y : Drag with Right button&lt;/p&gt;&lt;p&gt;Mag. in Y : Wheel with Right button&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;X方向移動 : 左ボタンドラッグ&lt;/p&gt;&lt;p&gt;X方向倍率 : マウスホイール&lt;/p&gt;&lt;p&gt;Y方向移動 : 右ボタンドラッグ&lt;/p&gt;&lt;p&gt;Y方向倍率 : 右ボタン+マウスホイール&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>CheckBox</source>
        <translation>線選択</translation>
    </message>
    <message>
        <source>Frame</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TShowView</name>
    <message>
        <source>day</source>
        <translation>日</translation>
    </message>
    <message>
        <source>hour</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>min</source>
        <translation>分</translation>
    </message>
    <message>
        <source>sec</source>
        <translation>秒</translation>
    </message>
</context>
</TS>
