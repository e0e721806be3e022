<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>MainWindow</name>
    <message>
        <source>Time Chart</source>
        <translation>温度チャート</translation>
    </message>
</context>
</TS>
